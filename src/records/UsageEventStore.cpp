/*
 * Keeps the event list in memory, loaded once at construction, and saves all of it after each new
 * event. The day figures are not stored: each call rebuilds the set of local lookup days from the
 * list, so they follow a change of time zone.
 */
#include "records/UsageEventStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QPointer>
#include <QSet>

#include "platform/core/Folders.h"

namespace gm {
namespace {
QPointer<UsageEventStore>& instance() {
  static QPointer<UsageEventStore> store;
  return store;
}

QDate localDay(Date date) { return qDateTimeFromDate(date).toLocalTime().date(); }

// The set folds several lookups on one day into one entry, and review events are left out.
QSet<QDate> lookupDays(const std::vector<UsageEvent>& events) {
  QSet<QDate> days;
  for (const UsageEvent& e : events) {
    if (e.type == UsageEventType::Lookup) days.insert(localDay(e.date));
  }
  return days;
}
}  // namespace

UsageEventStore& UsageEventStore::shared() {
  if (!instance()) instance() = new UsageEventStore(QCoreApplication::instance());
  return *instance();
}

void UsageEventStore::resetShared() { delete instance().data(); }

UsageEventStore::UsageEventStore(QObject* parent)
    : QObject(parent), file_(appSupportDirectory() + u'/' + kFileName, kLabel) {
  QDir().mkpath(appSupportDirectory());  // A failure shows as a failed save later.
  if (auto loaded = file_.load<UsageEvent>()) events_ = std::move(*loaded);
}

void UsageEventStore::record(UsageEventType type) {
  events_.push_back(UsageEvent{type, dateNow()});
  emit eventsChanged();
  file_.save(events_);
}

int UsageEventStore::activeDayCount() const { return static_cast<int>(lookupDays(events_).size()); }

int UsageEventStore::currentStreak() const {
  const QSet<QDate> days = lookupDays(events_);
  if (days.isEmpty()) return 0;
  int streak = 0;
  QDate day = localDay(dateNow());
  // With lookups on the 3rd, 4th, 6th and 7th, and today the 7th, the walk stops at the missing
  // 5th and gives 2.
  while (day.isValid() && days.contains(day)) {
    ++streak;
    day = day.addDays(-1);  // An invalid date (before the calendar's range) ends the walk.
  }
  return streak;
}

}  // namespace gm
