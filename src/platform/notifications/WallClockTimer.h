#pragma once

#include <QObject>
#include <QTimer>

#include "platform/core/Date.h"

namespace gm {

// A one-shot timer for a point on the wall clock, however far away.
//
// A Qt timer holds at most ~24.8 days and counts monotonic time, which stops
// while the machine is suspended. This one keeps the due time and looks at the
// clock at least once a minute and after every resume, so it fires on time
// after a long wait, a suspend or a clock change, and never early.
class WallClockTimer : public QObject {
  Q_OBJECT
 public:
  // The longest a single wait lasts before the clock is looked at again.
  static constexpr int kMaxWaitMilliseconds = 60'000;

  explicit WallClockTimer(QObject* parent = nullptr);

  // Fires once at `due` (program time, dateNow()). `toleranceSeconds` lets the
  // system fire that much late in exchange for fewer wake-ups.
  void start(Date due, double toleranceSeconds = 0);
  void startAfter(double seconds, double toleranceSeconds = 0) { start(dateNow() + seconds, toleranceSeconds); }
  void stop();

  bool isActive() const { return active_; }
  Date dueDate() const { return due_; }
  double tolerance() const { return tolerance_; }
  // The wait currently armed, in milliseconds (-1 when inactive).
  int armedWaitMilliseconds() const { return timer_.isActive() ? timer_.interval() : -1; }

  // Looks at the clock now: fires when the due time has come, else re-arms.
  void recheck();

 signals:
  void timeout();

 private:
  QTimer timer_;
  Date due_ = 0;
  double tolerance_ = 0;
  bool active_ = false;
};

}  // namespace gm
