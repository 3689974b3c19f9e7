#include "platform/notifications/WallClockTimer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>
#include <cmath>

namespace gm {
namespace {

// Announces the end of a suspend (logind's PrepareForSleep(false)) on the
// system bus, when there is one.
class ResumeWatcher : public QObject {
  Q_OBJECT
 public:
  static ResumeWatcher& instance() {
    static QPointer<ResumeWatcher> watcher;
    if (!watcher) watcher = new ResumeWatcher(QCoreApplication::instance());
    return *watcher;
  }

 signals:
  void resumed();

 private slots:
  void prepareForSleep(bool start) {
    if (!start) emit resumed();
  }

 private:
  explicit ResumeWatcher(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
      bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                  QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                  SLOT(prepareForSleep(bool)));
    }
  }
};

}  // namespace

WallClockTimer::WallClockTimer(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &WallClockTimer::recheck);
  connect(&ResumeWatcher::instance(), &ResumeWatcher::resumed, this, [this] {
    if (active_) recheck();
  });
}

void WallClockTimer::start(Date due, double toleranceSeconds) {
  due_ = due;
  tolerance_ = std::isfinite(toleranceSeconds) && toleranceSeconds > 0 ? toleranceSeconds : 0;
  active_ = true;
  recheck();
}

void WallClockTimer::stop() {
  active_ = false;
  timer_.stop();
}

void WallClockTimer::recheck() {
  if (!active_) return;
  timer_.stop();
  const double remaining = due_ - dateNow();
  if (remaining <= 0) {
    active_ = false;
    emit timeout();
    return;
  }
  // Whole milliseconds, rounded up so the check never comes early; a timer
  // that still comes early (coarse timers may) just waits for the rest.
  const double ms = std::ceil(remaining * 1000.0);
  // (A due time of NaN never comes: it just keeps waiting.)
  const int wait = ms < kMaxWaitMilliseconds ? static_cast<int>(ms) : kMaxWaitMilliseconds;
  timer_.setTimerType(tolerance_ >= 1.0 ? Qt::CoarseTimer : Qt::PreciseTimer);
  timer_.start(wait);
}

}  // namespace gm

#include "WallClockTimer.moc"
