#include "platform/core/Date.h"

#include <algorithm>
#include <cmath>

namespace gm {
namespace {
ClockFunction& clock() {
  static ClockFunction c;
  return c;
}
}  // namespace

Date dateNow() {
  if (clock()) return clock()();
  return dateFromQDateTime(QDateTime::currentDateTimeUtc());
}

Date dateFromQDateTime(const QDateTime& dt) {
  return static_cast<double>(dt.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateUnixSeconds;
}

QDateTime qDateTimeFromDate(Date date) {
  // A stored date may be any finite number: pin it inside the millisecond count
  // (about 127 million years either way, room left for a time-zone offset), so
  // the conversion is defined and a far date stays far in its direction.
  constexpr double kLimitMs = 4.0e18;
  double ms = (date + kReferenceDateUnixSeconds) * 1000.0;
  if (std::isnan(ms)) ms = kReferenceDateUnixSeconds * 1000.0;
  ms = std::clamp(ms, -kLimitMs, kLimitMs);
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

ClockFunction setClock(ClockFunction c) {
  ClockFunction previous = std::move(clock());
  clock() = std::move(c);
  return previous;
}

}  // namespace gm
