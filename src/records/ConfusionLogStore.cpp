/*
 * Keeps the lookup counts in memory and writes the whole list back through a JSONArrayFile after
 * each recorded lookup. The constructor loads the file; record() updates or appends an entry,
 * announces the change and then saves. topEntries() sorts a copy, so the log itself stays in order
 * of first lookup. One shared instance is a child of the application object.
 */
#include "records/ConfusionLogStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <algorithm>
#include <limits>

#include "platform/core/Folders.h"
#include "platform/core/Text.h"

namespace gm {
namespace {
// The QPointer turns null when the store is destroyed, by resetShared() or by its parent, and that
// is what makes shared() build a new one.
QPointer<ConfusionLogStore>& instance() {
  static QPointer<ConfusionLogStore> store;
  return store;
}
}  // namespace

ConfusionLogStore& ConfusionLogStore::shared() {
  if (!instance()) instance() = new ConfusionLogStore(QCoreApplication::instance());
  return *instance();
}

void ConfusionLogStore::resetShared() { delete instance().data(); }

ConfusionLogStore::ConfusionLogStore(QObject* parent)
    : QObject(parent), file_(appSupportDirectory() + u'/' + kFileName, kLabel) {
  QDir().mkpath(appSupportDirectory());  // A failure shows as a failed save later.
  if (auto loaded = file_.load<ConfusionLogEntry>()) entries_ = std::move(*loaded);
}

void ConfusionLogStore::record(const QString& word, const QString& translation,
                               const std::optional<QString>& appContext) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const ConfusionLogEntry& e) { return caseInsensitiveEquals(e.word, word); });
  if (it != entries_.end()) {
    // A hand-edited count may already be at the maximum: stay there rather than wrap.
    if (it->seenCount < std::numeric_limits<qint64>::max()) it->seenCount += 1;
    it->lastSeen = dateNow();
    it->translation = translation;
    it->appContext = appContext;
  } else {
    entries_.push_back(ConfusionLogEntry{word, translation, 1, dateNow(), appContext});
  }
  emit entriesChanged();
  file_.save(entries_);
}

std::vector<ConfusionLogEntry> ConfusionLogStore::topEntries(int limit) const {
  std::vector<ConfusionLogEntry> sorted = entries_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ConfusionLogEntry& a, const ConfusionLogEntry& b) { return a.seenCount > b.seenCount; });
  // A negative limit counts as 0; without this the casts below would turn -1 into a huge size and
  // return the whole log.
  if (limit < 0) limit = 0;
  if (sorted.size() > static_cast<size_t>(limit)) sorted.resize(static_cast<size_t>(limit));
  return sorted;
}

}  // namespace gm
