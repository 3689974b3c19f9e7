#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "records/Records.h"

namespace gm {

class UserDefaults;

// One reached milestone of the successful-lookup count, with the lookup that reached it.
struct LookupMilestone {
  qint64 count = 0;
  QString source;
  QString translation;
  QString targetLanguageCode;
  DetectedDirection direction = DetectedDirection::EnglishToTarget;

  bool operator==(const LookupMilestone&) const = default;
};

// Counts successful word lookups over the installation's life and celebrates
// each milestone value once. Main thread only.
class LookupMilestoneManager : public QObject {
  Q_OBJECT
 public:
  using MilestoneHandler = std::function<void(const LookupMilestone&)>;

  static constexpr qint64 kMilestones[] = {25, 100, 250, 500, 1000, 2500, 5000};
  static inline const QString kCountKey = QStringLiteral("successfulWordLookupCount");
  static inline const QString kShownKey = QStringLiteral("shownLookupMilestones");

  // The process-wide counter on the standard user defaults, created on first use.
  static LookupMilestoneManager& shared();

  // `defaults` null means the standard user defaults, looked up at each use (so a
  // test that reopens them is followed).
  LookupMilestoneManager(UserDefaults* defaults, MilestoneHandler onMilestone, QObject* parent = nullptr);

  qint64 successfulLookupCount() const { return successfulLookupCount_; }
  // The first milestone above the count, none from the last one on.
  std::optional<qint64> nextMilestone() const;

  // Counts one successful word lookup; at a new milestone calls the handler before returning.
  void recordSuccessfulLookup(const QString& source, const QString& translation,
                              const QString& targetLanguageCode, DetectedDirection direction);

 signals:
  void successfulLookupCountChanged(qint64 count);

 private:
  UserDefaults& defaults() const;

  qint64 successfulLookupCount_ = 0;
  UserDefaults* defaults_;
  const MilestoneHandler onMilestone_;
};

}  // namespace gm
