/*
 * Supplies one shared list of reminder intervals, counted in hours, so 15 minutes is 0.25; it is
 * built on the first call and then reused.
 */
#include "setup/ReminderFrequency.h"

namespace gm {

const QList<ReminderFrequencyChoice>& reminderFrequencyPickerContent() {
  static const QList<ReminderFrequencyChoice> choices{
      {QStringLiteral("Every 15 minutes"), 0.25}, {QStringLiteral("Every 30 minutes"), 0.5},
      {QStringLiteral("Every 1 hour"), 1},        {QStringLiteral("Every 2 hours"), 2},
      {QStringLiteral("Every 4 hours (default)"), 4}, {QStringLiteral("Every 8 hours"), 8},
      {QStringLiteral("Once a day"), 24},
  };
  return choices;
}

}  // namespace gm
