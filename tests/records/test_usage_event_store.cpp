/*
 * Checks that the usage store dates events with the current clock, appends and saves them, and
 * derives the active days and the streak from them. Events are recorded under a pinned clock, then
 * the clock is pinned at the moment of reading and the two figures are compared. Both figures
 * depend on the process's time zone, which is why the zone is set before local dates are built or
 * days are counted.
 */
#include <QDateTime>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <time.h>

#include "StoreTestEnv.h"
#include "records/JSONArrayFile.h"

using namespace gm;

namespace {
// Sets TZ for the test's lifetime, so local days are the named zone's.
class ScopedTimeZone {
 public:
  // Both members are read before set() changes the variable. had_ is needed because qgetenv gives
  // an empty array for an unset TZ as well as for an empty one, and the destructor must tell them
  // apart.
  explicit ScopedTimeZone(const char* tz) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) { set(tz); }
  ~ScopedTimeZone() { had_ ? set(old_.constData()) : unset(); }
  static void set(const char* tz) {
    qputenv("TZ", tz);
    // Makes the C library take up the new TZ value.
    tzset();
  }
  static void unset() {
    qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray old_;
  bool had_;
};

// A local wall-clock time in the current zone as a Date.
Date local(int y, int m, int d, int h, int min) {
  return dateFromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime));
}

// Records in the order given, whatever the dates, so a case can put tomorrow before today.
void lookupsAt(const std::vector<Date>& dates) {
  for (Date d : dates) {
    test::FixedClock at(d);
    UsageEventStore::shared().record(UsageEventType::Lookup);
  }
}
}  // namespace

TEST(UsageEventStore, RecordAppendsDatedNowAndSaves) {
  test::StoreTestEnv env;
  test::FixedClock clock(123.5);
  QSignalSpy changed(&UsageEventStore::shared(), &UsageEventStore::eventsChanged);
  UsageEventStore::shared().record(UsageEventType::Review);
  UsageEventStore::shared().record(UsageEventType::Lookup);
  const std::vector<UsageEvent> expected{{UsageEventType::Review, 123.5}, {UsageEventType::Lookup, 123.5}};
  EXPECT_EQ(UsageEventStore::shared().events(), expected);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(loadJSONFile<UsageEvent>(UsageEventStore::shared().fileURL(), "Test"), expected);
  // Drops the object in memory, so the events compared next must come from the file.
  UsageEventStore::resetShared();
  EXPECT_EQ(UsageEventStore::shared().events(), expected);  // read back at the next creation
}

TEST(UsageEventStore, ActiveDaysAndStreak) {
  ScopedTimeZone tz("Europe/Paris");
  const Date today = local(2024, 3, 20, 12, 0);
  struct Case {
    const char* name;
    std::vector<Date> lookups;
    std::vector<Date> reviews;
    int activeDays, streak;
    // Zero means "not given", so a case cannot ask for the instant 0 itself.
    Date now = 0;  // today at noon unless given
  };
  const double day = 86400;
  // Lookups alone make a day active, and the streak counts back from today, so yesterday and the
  // day before give two days but a streak of 0. In the "beyond every calendar" case four dates are
  // expected to give three days, so two of them share one.
  const Case cases[] = {
      {"none", {}, {}, 0, 0},
      {"yesterday and the day before", {today - day, today - 2 * day}, {}, 2, 0},
      {"today, yesterday, three days ago", {today, today - day, today - 3 * day}, {}, 3, 2},
      {"ten on one day", std::vector<Date>(10, today), {}, 1, 1},
      {"reviews only", {}, {today, today - day}, 0, 0},
      {"23:59 and 00:01", {local(2024, 3, 19, 23, 59), local(2024, 3, 20, 0, 1)}, {}, 2, 2},
      {"tomorrow does not extend today", {today + day, today}, {}, 2, 1},
      {"only tomorrow", {today + day}, {}, 1, 0},
      // Any finite number loads; the farthest dates are days of their own.
      {"beyond every calendar", {1.7976931348623157e308, -1.7976931348623157e308, 9.3e15, today}, {}, 3, 1},
      // 2024-03-31 is 23 hours long in Paris; calendar days still follow each other.
      {"across the clock change", {local(2024, 3, 30, 12, 0), local(2024, 3, 31, 12, 0), local(2024, 4, 1, 8, 0)}, {}, 3, 3,
       local(2024, 4, 1, 9, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::StoreTestEnv env;
    lookupsAt(c.lookups);
    for (Date d : c.reviews) {
      test::FixedClock at(d);
      UsageEventStore::shared().record(UsageEventType::Review);
    }
    // Pinned after recording, as the events were dated by clocks of their own.
    test::FixedClock now(c.now != 0 ? c.now : today);
    EXPECT_EQ(UsageEventStore::shared().activeDayCount(), c.activeDays);
    EXPECT_EQ(UsageEventStore::shared().currentStreak(), c.streak);
  }
}

TEST(UsageEventStore, DaysFollowTheTimeZoneAtTheMomentOfReading) {
  test::StoreTestEnv env;
  // 23:30 and 00:30 UTC on consecutive UTC days; one morning in Tokyo (UTC+9).
  const Date late = dateFromQDateTime(QDateTime(QDate(2024, 3, 10), QTime(23, 30), Qt::UTC));
  // Recorded once and read in two zones, which works because events hold instants, not days. In
  // Tokyo they fall at 08:30 and 09:30 on 11 March, and the reading at 10:30 that same day.
  lookupsAt({late, late + 3600});
  test::FixedClock now(late + 7200);
  {
    ScopedTimeZone tz("UTC");
    EXPECT_EQ(UsageEventStore::shared().activeDayCount(), 2);
    EXPECT_EQ(UsageEventStore::shared().currentStreak(), 2);
  }
  {
    ScopedTimeZone tz("Asia/Tokyo");
    EXPECT_EQ(UsageEventStore::shared().activeDayCount(), 1);
    EXPECT_EQ(UsageEventStore::shared().currentStreak(), 1);
  }
}
