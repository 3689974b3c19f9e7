/*
 * Translates between X keycodes and Carbon key codes, and records which modifiers each keycode
 * drives, using tables read over a connection it borrows and never closes. The tables change only
 * through reload(), which has to follow a keyboard mapping change.
 */
#include "platform/hotkey/KeyboardMap.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

#include "platform/hotkey/KeyCodes.h"

namespace gm {

KeyboardMap::KeyboardMap(xcb_connection_t* connection) : connection_(connection) {
  symbols_ = xcb_key_symbols_alloc(connection_);
  readModifierMapping();
}

KeyboardMap::~KeyboardMap() {
  if (symbols_) xcb_key_symbols_free(symbols_);
}

void KeyboardMap::reload() {
  if (symbols_) xcb_key_symbols_free(symbols_);
  symbols_ = xcb_key_symbols_alloc(connection_);
  readModifierMapping();
}

void KeyboardMap::readModifierMapping() {
  // Cleared first, so old bits do not survive a reload, even one that gets no reply.
  modifierBits_.fill(0);
  xcb_get_modifier_mapping_reply_t* reply =
      xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
  if (!reply) return;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
  const int perModifier = reply->keycodes_per_modifier;
  for (int mod = 0; mod < 8; ++mod) {
    for (int i = 0; i < perModifier; ++i) {
      const xcb_keycode_t code = codes[mod * perModifier + i];
      // The reply is eight rows of perModifier keycodes, with 0 for unused places. A key in row 6
      // gets bit 64, Mod4; one listed in several rows collects all their bits.
      if (code != 0) modifierBits_[code] |= quint16(1u << mod);
    }
  }
  std::free(reply);
}

std::optional<quint8> KeyboardMap::keycodeForCarbon(quint32 carbonKeyCode) const {
  const auto keysym = keys::keysymForCarbonKeyCode(carbonKeyCode);
  if (!keysym || !symbols_) return std::nullopt;
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, *keysym);
  if (!codes) return std::nullopt;
  std::optional<quint8> first;
  // The list ends with XCB_NO_SYMBOL; of several matching keycodes the first is taken.
  if (codes[0] != XCB_NO_SYMBOL) first = codes[0];
  std::free(codes);
  return first;
}

std::optional<quint32> KeyboardMap::carbonForKeycode(quint8 keycode) const {
  if (!symbols_) return std::nullopt;
  // Column 0 is the unshifted symbol; keypad keys carry their digit in column 1.
  for (int column = 0; column < 4; ++column) {
    const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols_, keycode, column);
    if (sym == XCB_NO_SYMBOL) continue;
    // Keypad 7 has KP_Home in column 0, which has no Carbon code, so the search goes on to 0xffb7
    // in column 1 and returns 89.
    if (const auto code = keys::carbonKeyCodeForKeysym(sym)) return code;
  }
  return std::nullopt;
}

}  // namespace gm
