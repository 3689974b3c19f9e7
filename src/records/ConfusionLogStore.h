#pragma once

#include <QObject>
#include <optional>
#include <vector>

#include "records/JSONArrayFile.h"
#include "records/Records.h"

namespace gm {

// How often each distinct text was looked up, matched without regard to case,
// in the order the texts were first looked up. Saved after every change.
class ConfusionLogStore : public QObject {
  Q_OBJECT
 public:
  static inline const QString kFileName = QStringLiteral("confusion_log.json");
  static inline const QString kLabel = QStringLiteral("ConfusionLogStore");

  // The one store, created (and its file read) on first use.
  static ConfusionLogStore& shared();
  // Drops the shared store; the next shared() reads the file again from the
  // current data folder (tests that move HOME).
  static void resetShared();

  const std::vector<ConfusionLogEntry>& entries() const { return entries_; }
  QString fileURL() const { return file_.path(); }

  // Counts one lookup of `word`: the first entry equal to it without regard to
  // case takes the new translation, time and application; otherwise a new
  // entry is appended. Always saves.
  void record(const QString& word, const QString& translation, const std::optional<QString>& appContext);

  // At most `limit` entries, most looked-up first; equal counts keep log order.
  std::vector<ConfusionLogEntry> topEntries(int limit) const;

 signals:
  void entriesChanged();

 private:
  explicit ConfusionLogStore(QObject* parent);

  JSONArrayFile file_;
  std::vector<ConfusionLogEntry> entries_;
};

}  // namespace gm
