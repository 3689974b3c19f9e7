#pragma once

#include <QList>
#include <QString>

namespace gm {

struct ReminderFrequencyChoice {
  QString text;
  double hours;
};

// The reminder-frequency choices of the setup guide and the settings window,
// from every 15 minutes to once a day.
const QList<ReminderFrequencyChoice>& reminderFrequencyPickerContent();

}  // namespace gm
