#pragma once

#include <QList>
#include <QtGlobal>
#include <optional>

namespace gm::keys {

// The stored hotkey format: Carbon virtual key codes (US-layout key positions)
// and Carbon modifier masks. AppKit modifier flags are what key events carry.

inline constexpr quint32 kModifierOnlyKeyCode = 0xFFFFFFFFu;

// Carbon modifier mask bits.
inline constexpr quint32 kCarbonCommand = 256;
inline constexpr quint32 kCarbonShift = 512;
inline constexpr quint32 kCarbonOption = 2048;
inline constexpr quint32 kCarbonControl = 4096;

// AppKit modifier flag bits.
inline constexpr quint64 kFlagCapsLock = 1ull << 16;
inline constexpr quint64 kFlagShift = 1ull << 17;
inline constexpr quint64 kFlagControl = 1ull << 18;
inline constexpr quint64 kFlagOption = 1ull << 19;
inline constexpr quint64 kFlagCommand = 1ull << 20;

// X core modifier bits (key and button state).
inline constexpr quint16 kXShift = 1 << 0;
inline constexpr quint16 kXLock = 1 << 1;
inline constexpr quint16 kXControl = 1 << 2;
inline constexpr quint16 kXMod1 = 1 << 3;  // Alt
inline constexpr quint16 kXMod2 = 1 << 4;  // NumLock
inline constexpr quint16 kXMod3 = 1 << 5;
inline constexpr quint16 kXMod4 = 1 << 6;  // Super
inline constexpr quint16 kXMod5 = 1 << 7;
// The modifiers that tell one combination from another: Lock and NumLock are
// toggles the user does not think of as part of a hotkey.
inline constexpr quint16 kXSignificantModifiers = kXShift | kXControl | kXMod1 | kXMod3 | kXMod4 | kXMod5;

// The X keysym at the US-layout position of a Carbon key code, or none for a
// code without one.
std::optional<quint32> keysymForCarbonKeyCode(quint32 carbonKeyCode);
// The Carbon key code of an X keysym, or none ("no code").
std::optional<quint32> carbonKeyCodeForKeysym(quint32 keysym);

// Carbon mask → X modifiers: command → Mod4, shift → Shift, option → Mod1,
// control → Control. Other mask bits have no X counterpart and are dropped.
quint16 xModifiersFromCarbon(quint32 carbonMask);
// X key state → AppKit modifier flags (caps lock included; NumLock and the
// other modifiers have no flag).
quint64 appKitFlagsFromXState(quint16 xState);

// Every Carbon key code that has an X keysym, in code order (for tables and tests).
QList<quint32> mappedCarbonKeyCodes();

}  // namespace gm::keys
