#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>

class QEvent;

namespace gm {
namespace events {

// Event masks of the kinds a monitor can watch (left / right mouse down, key down).
inline constexpr quint64 kLeftMouseDownMask = 1ull << 1;
inline constexpr quint64 kRightMouseDownMask = 1ull << 3;
inline constexpr quint64 kKeyDownMask = 1ull << 10;

}  // namespace events

// Sees the mouse-down and key-down events that the window system delivers to
// this application's windows (never other applications' events): an event
// filter on the application object. The handler observes; the event always
// continues to its target. Installed while the object lives.
class ApplicationEventMonitor : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const QEvent&)>;
  ApplicationEventMonitor(quint64 mask, Handler handler, QObject* parent = nullptr);
  ~ApplicationEventMonitor() override;

  // The mask bit of an event, 0 for kinds no mask covers.
  static quint64 maskOf(const QEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  quint64 mask_;
  Handler handler_;
};

}  // namespace gm
