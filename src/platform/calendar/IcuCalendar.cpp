/*
 * Finds the start of the day, week or month that holds a given moment, using ICU's Gregorian
 * calendar. Each query builds a fresh ICU calendar from the stored week rules and zone, loads the
 * moment, reads the fields that name the period, clears the rest and converts back. No ICU object
 * outlives its call, so queries share no state. Week rules come from the caller or from a locale,
 * which may be taken from the environment.
 */
#include "platform/calendar/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <QTimeZone>
#include <QtGlobal>
#include <memory>

namespace gm {

namespace {

double toUDate(Date date) { return (date + kReferenceDateUnixSeconds) * 1000.0; }
Date fromUDate(UDate ms) { return ms / 1000.0 - kReferenceDateUnixSeconds; }

// The calendar's date at its current fields, time of day cleared.
std::optional<Date> midnightOf(icu::Calendar& cal) {
  // Nothing is cleared here: getTime computes the instant from the fields that are set, so callers
  // must run clear() first.
  UErrorCode status = U_ZERO_ERROR;
  const UDate ms = cal.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return fromUDate(ms);
}

std::unique_ptr<icu::Calendar> make(const Calendar& c) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU answers an id it does not know with a zone that behaves like GMT, not with null.
  icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(c.timeZoneId().constData()));
  auto cal = std::make_unique<icu::GregorianCalendar>(zone, status);  // takes the zone
  if (U_FAILURE(status)) return nullptr;
  cal->setFirstDayOfWeek(UCalendarDaysOfWeek(c.firstWeekday()));
  cal->setMinimalDaysInFirstWeek(uint8_t(c.minimalDaysInFirstWeek()));
  return cal;
}

}  // namespace

// Out-of-range rules are clamped, so 0 becomes 1 and 9 becomes 7. An empty zone is resolved now,
// so a later change of the system zone does not reach this object.
Calendar::Calendar(int firstWeekday, int minimalDaysInFirstWeek, const QByteArray& timeZoneId)
    : firstWeekday_(qBound(1, firstWeekday, 7)),
      minimalDays_(qBound(1, minimalDaysInFirstWeek, 7)),
      timeZoneId_(timeZoneId.isEmpty() ? QTimeZone::systemTimeZoneId() : timeZoneId) {}

Calendar Calendar::forLocale(const QString& localeName, const QByteArray& timeZoneId) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(localeName.toUtf8().constData());
  icu::GregorianCalendar cal(locale, status);
  // Without locale data, weeks start on Sunday and the one holding 1 January is week 1.
  if (U_FAILURE(status)) return Calendar(1, 1, timeZoneId);
  return Calendar(int(cal.getFirstDayOfWeek(status)), int(cal.getMinimalDaysInFirstWeek()), timeZoneId);
}

QString Calendar::userTimeLocaleName() {
  QString name;
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    name = qEnvironmentVariable(var);
    // The first non-empty variable wins; one set to an empty string counts as unset.
    if (!name.isEmpty()) break;
  }
  // POSIX names carry an encoding and a modifier ("de_DE.UTF-8@euro") that ICU does not read.
  name = name.section(QChar('.'), 0, 0).section(QChar('@'), 0, 0);
  // Tested after the cut, so "C.UTF-8" also lands here.
  if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
    return QStringLiteral("en_US_POSIX");
  return name;
}

Calendar Calendar::current() { return forLocale(userTimeLocaleName()); }

Date Calendar::startOfDay(Date date) const {
  std::unique_ptr<icu::Calendar> cal = make(*this);
  if (!cal) return date;
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(toUDate(date), status);
  const int32_t era = cal->get(UCAL_ERA, status), year = cal->get(UCAL_YEAR, status),
                month = cal->get(UCAL_MONTH, status), day = cal->get(UCAL_DATE, status);
  // ICU calls do nothing once status holds a failure, so one check covers them all.
  if (U_FAILURE(status)) return date;
  cal->clear();
  // Years count within an era: 1 BC and AD 1 both read as year 1.
  cal->set(UCAL_ERA, era);
  cal->set(UCAL_YEAR, year);
  cal->set(UCAL_MONTH, month);
  cal->set(UCAL_DATE, day);
  return midnightOf(*cal).value_or(date);
}

std::optional<Date> Calendar::startOfWeek(Date date) const {
  std::unique_ptr<icu::Calendar> cal = make(*this);
  if (!cal) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(toUDate(date), status);
  // The week's own year can differ from the calendar year: with Monday first and 4 minimal days, 1
  // January 2021 is in week 53 of 2020, giving 28 December 2020.
  const int32_t yearForWeek = cal->get(UCAL_YEAR_WOY, status), week = cal->get(UCAL_WEEK_OF_YEAR, status);
  if (U_FAILURE(status)) return std::nullopt;
  cal->clear();
  cal->set(UCAL_YEAR_WOY, yearForWeek);
  cal->set(UCAL_WEEK_OF_YEAR, week);
  cal->set(UCAL_DAY_OF_WEEK, firstWeekday_);
  return midnightOf(*cal);
}

std::optional<Date> Calendar::startOfMonth(Date date) const {
  std::unique_ptr<icu::Calendar> cal = make(*this);
  if (!cal) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(toUDate(date), status);
  const int32_t era = cal->get(UCAL_ERA, status), year = cal->get(UCAL_YEAR, status),
                month = cal->get(UCAL_MONTH, status);
  if (U_FAILURE(status)) return std::nullopt;
  cal->clear();
  cal->set(UCAL_ERA, era);
  cal->set(UCAL_YEAR, year);
  cal->set(UCAL_MONTH, month);
  cal->set(UCAL_DATE, 1);
  return midnightOf(*cal);
}

}  // namespace gm
