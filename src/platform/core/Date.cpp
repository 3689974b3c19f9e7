#include "platform/core/Date.h"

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
  const double ms = (date + kReferenceDateUnixSeconds) * 1000.0;
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

ClockFunction setClock(ClockFunction c) {
  ClockFunction previous = std::move(clock());
  clock() = std::move(c);
  return previous;
}

}  // namespace gm
