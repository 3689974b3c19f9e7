#pragma once

#include <qcoro/qcorotask.h>

namespace gm::accessibility {

// Whether other applications' interfaces can be read: the accessibility bus is
// reachable and switched on (org.a11y.Status IsEnabled). Applications expose
// nothing while it is off.

// One quick read, bounded by a short timeout; for a first answer at start-up.
bool isEnabledNow();
// The same read without waiting on the event loop.
QCoro::Task<bool> readEnabled();
// Switches the bus on (the desktop's counterpart of granting access); true when
// the switch was accepted.
QCoro::Task<bool> enable();

}  // namespace gm::accessibility
