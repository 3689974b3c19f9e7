#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/core/Date.h"

namespace gm {

// How days, weeks and months are cut: the Gregorian calendar with a region's
// week rules, in one time zone. Weekdays are numbered 1 (Sunday) to 7 (Saturday).
class Calendar {
 public:
  // Explicit week rules; an empty time zone means the system's.
  Calendar(int firstWeekday, int minimalDaysInFirstWeek, const QByteArray& timeZoneId = {});
  // The week rules of a locale ("de_DE", "en_US") as ICU knows them.
  static Calendar forLocale(const QString& localeName, const QByteArray& timeZoneId = {});
  // The user's calendar: the locale of their date and time settings (LC_ALL,
  // LC_TIME, LANG) and the system time zone, read now.
  static Calendar current();
  // The locale name current() uses, ICU style ("de_DE"); "en_US_POSIX" for C / POSIX.
  static QString userTimeLocaleName();

  int firstWeekday() const { return firstWeekday_; }
  int minimalDaysInFirstWeek() const { return minimalDays_; }
  QByteArray timeZoneId() const { return timeZoneId_; }

  // Midnight at the start of the date's day.
  Date startOfDay(Date date) const;
  // The first moment of the date's week (its year-for-week-of-year and week of
  // year); none when the calendar cannot build it.
  std::optional<Date> startOfWeek(Date date) const;
  // Midnight of the first day of the date's month; none when it cannot be built.
  std::optional<Date> startOfMonth(Date date) const;

 private:
  int firstWeekday_;
  int minimalDays_;
  QByteArray timeZoneId_;
};

}  // namespace gm
