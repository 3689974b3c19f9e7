#pragma once

#include <QtGlobal>
#include <array>
#include <optional>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace gm {

// The keyboard mapping of one X connection: which keycode carries a Carbon key
// code's keysym, which Carbon key code a keycode stands for, and which keycodes
// are modifier keys. Reads the server's mapping on construction and on reload().
class KeyboardMap {
 public:
  explicit KeyboardMap(xcb_connection_t* connection);
  ~KeyboardMap();
  KeyboardMap(const KeyboardMap&) = delete;
  KeyboardMap& operator=(const KeyboardMap&) = delete;

  // After a MappingNotify.
  void reload();

  // The keycode that produces the Carbon key code's keysym, or none when the
  // keyboard has no such key.
  std::optional<quint8> keycodeForCarbon(quint32 carbonKeyCode) const;
  // The Carbon key code of a keycode, from the first of its keysyms that has one.
  std::optional<quint32> carbonForKeycode(quint8 keycode) const;
  // The X modifier bits a keycode sets while held (0 for an ordinary key).
  quint16 modifierBitsOf(quint8 keycode) const { return modifierBits_[keycode]; }
  bool isModifierKey(quint8 keycode) const { return modifierBits_[keycode] != 0; }

 private:
  void readModifierMapping();

  xcb_connection_t* connection_;
  _XCBKeySymbols* symbols_ = nullptr;
  std::array<quint16, 256> modifierBits_{};
};

}  // namespace gm
