#pragma once

#include <QObject>
#include <vector>

#include "records/JSONArrayFile.h"
#include "records/Records.h"

namespace gm {

// The append-only history of counted actions: lookups and card status changes.
class UsageEventStore : public QObject {
  Q_OBJECT
 public:
  static inline const QString kFileName = QStringLiteral("usage_events.json");
  static inline const QString kLabel = QStringLiteral("UsageEventStore");

  static UsageEventStore& shared();
  static void resetShared();

  const std::vector<UsageEvent>& events() const { return events_; }
  QString fileURL() const { return file_.path(); }

  // Appends an event of that type dated now and saves.
  void record(UsageEventType type);

  // Distinct local calendar days with at least one lookup, in the time zone
  // in force at the moment of reading.
  int activeDayCount() const;
  // Consecutive lookup days ending with today; 0 when today has none.
  int currentStreak() const;

 signals:
  void eventsChanged();

 private:
  explicit UsageEventStore(QObject* parent);

  JSONArrayFile file_;
  std::vector<UsageEvent> events_;
};

}  // namespace gm
