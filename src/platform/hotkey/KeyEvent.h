#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace gm {

// A key event as the monitors report it: the kinds and masks of AppKit's key
// events, the Carbon key code of the key and the AppKit modifier flags.
enum class KeyEventType { KeyDown, KeyUp, FlagsChanged };

// Event masks, as combined by callers (key-up and modifier-change is 0x1800).
inline constexpr quint64 kKeyDownMask = 1ull << 10;
inline constexpr quint64 kKeyUpMask = 1ull << 11;
inline constexpr quint64 kFlagsChangedMask = 1ull << 12;

constexpr quint64 maskOf(KeyEventType type) {
  switch (type) {
    case KeyEventType::KeyDown: return kKeyDownMask;
    case KeyEventType::KeyUp: return kKeyUpMask;
    case KeyEventType::FlagsChanged: return kFlagsChangedMask;
  }
  return 0;
}

struct KeyEvent {
  KeyEventType type = KeyEventType::KeyDown;
  // Carbon key code of the key, none for a key without one.
  std::optional<quint32> keyCode;
  // The keyboard's own name for a key without a Carbon code ("Ins", "Menu"),
  // so it can still be named to the user; empty when there is none.
  QString keyName;
  // AppKit modifier flags held after the event (a modifier key's own press or
  // release included).
  quint64 modifierFlags = 0;
  // The X keycode behind it.
  quint8 nativeKeycode = 0;
  bool isRepeat = false;
};

// A monitor stays installed while its object lives; destroying it removes it.
class KeyEventMonitor {
 public:
  virtual ~KeyEventMonitor() = default;
};

// Sees the events sent to other applications (and, on X11, to this one too).
using GlobalKeyHandler = std::function<void(const KeyEvent&)>;
// Sees the events sent to this application; returning false swallows the event.
using LocalKeyHandler = std::function<bool(const KeyEvent&)>;

// Makes key monitors; the product uses system(), tests substitute their own.
class KeyEventMonitors {
 public:
  virtual ~KeyEventMonitors() = default;
  virtual std::unique_ptr<KeyEventMonitor> addGlobalMonitor(quint64 mask, GlobalKeyHandler handler) = 0;
  virtual std::unique_ptr<KeyEventMonitor> addLocalMonitor(quint64 mask, LocalKeyHandler handler) = 0;

  // GlobalKeyMonitor and LocalEventMonitor.
  static KeyEventMonitors& system();
};

}  // namespace gm
