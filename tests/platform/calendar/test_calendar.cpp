/*
 * Checks week rules per locale, the choice of the user's time locale from the environment, and the
 * starts of days, weeks and months. Instants are built with at() from a wall-clock time in a named
 * zone and compared as Dates, which count seconds. ScopedEnv changes the environment for one case
 * and puts it back, so the cases do not affect one another.
 */
#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "platform/calendar/Calendar.h"

using namespace gm;

namespace {

// A wall-clock time in a zone, as a Date.
Date at(const char* zone, int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return dateFromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(zone)));
}

// Sets environment variables for a scope and restores them on the way out. A null value unsets the
// variable, which is different from setting it to "".
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) {
      // Whether the variable was set is saved separately, because qgetenv returns an empty array
      // for both an unset and an empty one.
      saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
      if (value) qputenv(name, value); else qunsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const auto& s : saved_) {
      if (s.set) qputenv(s.name, s.value); else qunsetenv(s.name);
    }
  }

 private:
  // name is kept as a bare pointer, so the string must outlive the guard; the callers pass
  // literals.
  struct Saved {
    const char* name;
    QByteArray value;
    bool set;
  };
  std::vector<Saved> saved_;
};

}  // namespace

TEST(Calendar, WeekRulesComeFromTheLocale) {
  const std::tuple<const char*, int, int> cases[] = {
      {"de_DE", 2, 4},  // Monday, ISO weeks
      {"en_GB", 2, 4},
      {"fr_FR", 2, 4},
      {"en_US", 1, 1},  // Sunday
      {"ja_JP", 1, 1},
      {"pt_BR", 1, 1},
      {"ar_EG", 7, 1},  // Saturday
  };
  for (const auto& [locale, first, minimal] : cases) {
    const Calendar c = Calendar::forLocale(locale, "UTC");
    EXPECT_EQ(c.firstWeekday(), first) << locale;
    EXPECT_EQ(c.minimalDaysInFirstWeek(), minimal) << locale;
  }
}

TEST(Calendar, UserLocaleNameFollowsTheTimeSettings) {
  // LC_ALL goes before LC_TIME and that before LANG, with an empty value treated like an unset
  // one. The encoding and the @ modifier are cut off; C, POSIX or nothing at all gives
  // en_US_POSIX.
  const std::tuple<const char*, const char*, const char*, QString> cases[] = {
      {"de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "de_DE"},
      {nullptr, "en_GB.UTF-8", "en_US.UTF-8", "en_GB"},
      {"", "", "fr_FR.UTF-8@euro", "fr_FR"},
      {nullptr, nullptr, "C.UTF-8", "en_US_POSIX"},
      {nullptr, nullptr, "POSIX", "en_US_POSIX"},
      {nullptr, nullptr, nullptr, "en_US_POSIX"},
  };
  for (const auto& [all, time, lang, expected] : cases) {
    ScopedEnv env{{"LC_ALL", all}, {"LC_TIME", time}, {"LANG", lang}};
    EXPECT_EQ(Calendar::userTimeLocaleName(), expected);
  }
  ScopedEnv env{{"LC_ALL", "de_DE.UTF-8"}};
  EXPECT_EQ(Calendar::current().firstWeekday(), 2);
}

TEST(Calendar, DayWeekAndMonthStarts) {
  const char* berlin = "Europe/Berlin";
  const Calendar monday(2, 4, berlin), sunday(1, 1, berlin), saturday(7, 1, berlin);
  const Date sundayAfternoon = at(berlin, 2026, 12, 20, 15, 30);  // a Sunday
  EXPECT_EQ(monday.startOfDay(sundayAfternoon), at(berlin, 2026, 12, 20));
  // From Sunday the 20th a Monday week goes back six days to the 14th, a Sunday week stays, and a
  // Saturday week goes back one day to the 19th.
  EXPECT_EQ(monday.startOfWeek(sundayAfternoon), at(berlin, 2026, 12, 14));
  EXPECT_EQ(sunday.startOfWeek(sundayAfternoon), at(berlin, 2026, 12, 20));
  EXPECT_EQ(saturday.startOfWeek(sundayAfternoon), at(berlin, 2026, 12, 19));
  EXPECT_EQ(monday.startOfMonth(sundayAfternoon), at(berlin, 2026, 12, 1));
  // The week that holds New Year's Day begins in the old year.
  const Date newYear = at(berlin, 2027, 1, 1, 9);  // a Friday
  // From Friday that is four days back to Monday the 28th, and five to Sunday the 27th.
  EXPECT_EQ(monday.startOfWeek(newYear), at(berlin, 2026, 12, 28));
  EXPECT_EQ(sunday.startOfWeek(newYear), at(berlin, 2026, 12, 27));
  EXPECT_EQ(monday.startOfMonth(newYear), at(berlin, 2027, 1, 1));
  // Exactly midnight is its own day's start.
  EXPECT_EQ(monday.startOfDay(at(berlin, 2026, 12, 20)), at(berlin, 2026, 12, 20));
  EXPECT_EQ(monday.startOfDay(at(berlin, 2026, 12, 20) - 1), at(berlin, 2026, 12, 19));
  // A day that is 23 hours long (clocks go forward at 02:00).
  EXPECT_EQ(monday.startOfDay(at(berlin, 2026, 3, 29, 12)), at(berlin, 2026, 3, 29));
  // 82800 seconds instead of 86400, so adding a fixed 24 hours to a day's start would overshoot
  // the next one by an hour.
  EXPECT_EQ(at(berlin, 2026, 3, 30) - monday.startOfDay(at(berlin, 2026, 3, 29, 12)), 23 * 3600);
  // The zone matters: the same instant is another day in Tokyo.
  const Calendar tokyo(2, 4, "Asia/Tokyo");
  // 20:00 in Berlin in winter is 19:00 UTC and 04:00 on the 21st in Tokyo.
  EXPECT_EQ(tokyo.startOfDay(at(berlin, 2026, 12, 20, 20)), at("Asia/Tokyo", 2026, 12, 21));
}
