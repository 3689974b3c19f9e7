#pragma once

#include <QObject>
#include <optional>

namespace gm {

// Tells this program's hotkey registrations apart in the events.
struct HotkeyIdentity {
  quint32 signature = 0;
  quint32 id = 0;
  bool operator==(const HotkeyIdentity&) const = default;
};

enum class HotkeyEventKind { Pressed, Released };

// System-wide hotkeys: a Carbon key code with a Carbon modifier mask, taken
// for this program so its presses and releases come here wherever the focus is.
class HotkeyRegistrar : public QObject {
  Q_OBJECT
 public:
  using Handle = quint64;

  using QObject::QObject;

  // Takes the combination; none when it cannot be had: another client holds
  // it, this program holds it already, the keyboard has no such key, or the
  // session allows ordinary clients no global key grabs (Wayland).
  virtual std::optional<Handle> registerHotkey(quint32 keyCode, quint32 modifiers, HotkeyIdentity identity) = 0;
  virtual void unregisterHotkey(Handle handle) = 0;

  // The X11 registrar on the application's display (created on first use).
  static HotkeyRegistrar& system();

 signals:
  // One press and one release per stroke of a registered combination, however
  // long the key is held.
  void hotkeyEvent(gm::HotkeyIdentity identity, gm::HotkeyEventKind kind);
};

}  // namespace gm
