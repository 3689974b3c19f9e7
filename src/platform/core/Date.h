#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <functional>

namespace gm {

// A point in time: seconds (with fraction) since 2001-01-01 00:00:00 UTC, the
// stored form of every date in the data files.
using Date = double;

// 2001-01-01T00:00:00Z in seconds since 1970.
inline constexpr double kReferenceDateUnixSeconds = 978307200.0;

Date dateNow();
Date dateFromQDateTime(const QDateTime& dt);
// Defined for every double: dates beyond about 127 million years from now are
// taken as that far, NaN as the reference date.
QDateTime qDateTimeFromDate(Date date);

// Replaces the clock behind dateNow() (tests pin time); returns the previous one.
// An empty function restores the system clock.
using ClockFunction = std::function<Date()>;
ClockFunction setClock(ClockFunction clock);

}  // namespace gm
