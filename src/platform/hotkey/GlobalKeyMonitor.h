#pragma once

#include <QObject>
#include <memory>

#include "platform/hotkey/KeyEvent.h"

namespace gm {

namespace detail {
class RawKeySource;
}

// Watches every key of the X display, whichever client has the focus or a grab:
// XInput 2.2 raw key events selected on the root window, read on a private
// connection. Reports key-down and key-up of ordinary keys (with their Carbon
// key code) and a modifier change for each press and release of a modifier key,
// filtered by the mask. Raw events carry no auto-repeat and no modifier state,
// so the held modifiers are tracked from the keys themselves, starting from the
// keyboard's state when the connection opens (a modifier already held then still
// reports its release).
//
// All monitors share one connection, opened with the first and kept for the
// process; the raw key events are selected only while a monitor exists, so
// between lookups the session's typing does not reach the process. Handlers run
// on the main thread; a handler may destroy its own monitor.
class GlobalKeyMonitor : public QObject, public KeyEventMonitor {
  Q_OBJECT
 public:
  GlobalKeyMonitor(quint64 mask, GlobalKeyHandler handler, QObject* parent = nullptr);
  ~GlobalKeyMonitor() override;

  // False without an X display with XInput 2.2; such a monitor reports nothing.
  bool isActive() const;

  // How many raw key events the process has read from the display so far, all
  // monitors together (for diagnostics).
  static quint64 rawKeyEventsRead();

 private:
  friend class detail::RawKeySource;
  void deliver(const KeyEvent& event);

  quint64 mask_;
  GlobalKeyHandler handler_;
  std::shared_ptr<detail::RawKeySource> source_;
};

}  // namespace gm
