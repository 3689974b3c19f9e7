#pragma once

#include <QAbstractNativeEventFilter>
#include <QMap>

#include "platform/hotkey/HotkeyRegistrar.h"

struct xcb_connection_t;

namespace gm {

// Passive grabs on the root window of the application's own X connection, one
// for each combination of Lock and NumLock so the hotkey works with either on.
// A BadAccess reply (another client has the grab) is checked at once, so
// registerHotkey answers synchronously. Presses and releases are read from the
// application's event stream through a native event filter, with detectable
// auto-repeat on, so a held key gives one press and one release.
class X11HotkeyRegistrar final : public HotkeyRegistrar, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit X11HotkeyRegistrar(QObject* parent = nullptr);
  ~X11HotkeyRegistrar() override;

  std::optional<Handle> registerHotkey(quint32 keyCode, quint32 modifiers, HotkeyIdentity identity) override;
  void unregisterHotkey(Handle handle) override;

  // False off X11 (Wayland, no display): every registration is then refused.
  bool isAvailable() const { return connection_ != nullptr; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Grab {
    quint8 keycode = 0;
    quint16 modifiers = 0;  // X modifiers, without Lock and NumLock
    HotkeyIdentity identity;
    bool held = false;
  };
  void ungrab(const Grab& grab);

  xcb_connection_t* connection_ = nullptr;
  quint32 root_ = 0;
  QMap<Handle, Grab> grabs_;
  Handle nextHandle_ = 1;
};

}  // namespace gm
