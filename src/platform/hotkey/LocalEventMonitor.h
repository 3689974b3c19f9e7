#pragma once

#include <QObject>
#include <memory>

#include "platform/hotkey/KeyEvent.h"

namespace gm {

class KeyboardMap;

// Watches the key events that reach this application's windows: an event
// filter on the application object. Each system key event is seen once, on
// its way into the window; a handler returning false swallows it. Key events
// made inside the process carry no X keycode: their Qt key and modifiers are read.
class LocalEventMonitor : public QObject, public KeyEventMonitor {
  Q_OBJECT
 public:
  LocalEventMonitor(quint64 mask, LocalKeyHandler handler, QObject* parent = nullptr);
  ~LocalEventMonitor() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  quint64 mask_;
  LocalKeyHandler handler_;
  std::unique_ptr<KeyboardMap> map_;
};

}  // namespace gm
