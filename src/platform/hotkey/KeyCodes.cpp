/*
 * Translates key codes and modifier masks between the Carbon, X11 and AppKit numberings. One
 * constant table serves key lookups in both directions by linear scan, while modifiers are mapped
 * bit by bit with no table. The functions keep no state, so they can be called in any order. Input
 * without a counterpart gives an empty optional for a key and a dropped bit for a modifier.
 */
#include "platform/hotkey/KeyCodes.h"

#include <algorithm>

namespace gm::keys {
namespace {

// One key, seen from both sides. Each code and each keysym occurs once in the table, so the two
// lookups undo each other; both stop at the first match, so a duplicate added later would be
// ignored in one direction.
struct Entry {
  quint32 carbon;
  // Printable keys can be written as character literals because X keysyms for ASCII characters
  // equal their character codes.
  quint32 keysym;
};

// Keysyms are the unshifted symbols of the US layout. Carbon's keypad Clear
// sits where PC keyboards have Num Lock.
constexpr Entry kTable[] = {
    {0, 'a'},     {1, 's'},     {2, 'd'},     {3, 'f'},     {4, 'h'},     {5, 'g'},
    {6, 'z'},     {7, 'x'},     {8, 'c'},     {9, 'v'},     {11, 'b'},    {12, 'q'},
    {13, 'w'},    {14, 'e'},    {15, 'r'},    {16, 'y'},    {17, 't'},    {18, '1'},
    {19, '2'},    {20, '3'},    {21, '4'},    {22, '6'},    {23, '5'},    {24, '='},
    {25, '9'},    {26, '7'},    {27, '-'},    {28, '8'},    {29, '0'},    {30, ']'},
    {31, 'o'},    {32, 'u'},    {33, '['},    {34, 'i'},    {35, 'p'},    {36, 0xff0d},  // Return
    {37, 'l'},    {38, 'j'},    {39, '\''},   {40, 'k'},    {41, ';'},    {42, '\\'},
    {43, ','},    {44, '/'},    {45, 'n'},    {46, 'm'},    {47, '.'},    {48, 0xff09},  // Tab
    {49, ' '},    {50, '`'},    {51, 0xff08},  // BackSpace
    {53, 0xff1b},                              // Escape
    {65, 0xffae},                              // KP_Decimal
    {67, 0xffaa},                              // KP_Multiply
    {69, 0xffab},                              // KP_Add
    {71, 0xff7f},                              // Num_Lock
    {75, 0xffaf},                              // KP_Divide
    {76, 0xff8d},                              // KP_Enter
    {78, 0xffad},                              // KP_Subtract
    {81, 0xffbd},                              // KP_Equal
    {82, 0xffb0}, {83, 0xffb1}, {84, 0xffb2}, {85, 0xffb3}, {86, 0xffb4}, {87, 0xffb5},
    {88, 0xffb6}, {89, 0xffb7}, {91, 0xffb8}, {92, 0xffb9},  // KP_0 … KP_9
    {122, 0xffbe}, {120, 0xffbf}, {99, 0xffc0}, {118, 0xffc1}, {96, 0xffc2}, {97, 0xffc3},
    {98, 0xffc4}, {100, 0xffc5}, {101, 0xffc6}, {109, 0xffc7}, {103, 0xffc8}, {111, 0xffc9},  // F1 … F12
    {105, 0xffca}, {107, 0xffcb}, {113, 0xffcc}, {106, 0xffcd}, {64, 0xffce},  {79, 0xffcf},
    {80, 0xffd0},  {90, 0xffd1},                                                             // F13 … F20
    {114, 0xff6a},                                                                           // Help
    {115, 0xff50}, {119, 0xff57}, {116, 0xff55}, {121, 0xff56},  // Home, End, Prior, Next
    {117, 0xffff},                                               // Delete (forward)
    {123, 0xff51}, {124, 0xff53}, {125, 0xff54}, {126, 0xff52},  // Left, Right, Down, Up
};

}  // namespace

// Code 10, absent from the table, gives none, as does kModifierOnlyKeyCode.
std::optional<quint32> keysymForCarbonKeyCode(quint32 carbonKeyCode) {
  for (const Entry& e : kTable) {
    if (e.carbon == carbonKeyCode) return e.keysym;
  }
  return std::nullopt;
}

std::optional<quint32> carbonKeyCodeForKeysym(quint32 keysym) {
  // Letters arrive as their upper-case keysym when read from a shifted column.
  if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
  for (const Entry& e : kTable) {
    // The result can be a valid 0: 'A' (0x41) is folded to 'a' (0x61), whose code is 0. Callers
    // must test whether there is a value, not whether it is nonzero.
    if (e.keysym == keysym) return e.carbon;
  }
  return std::nullopt;
}

// Command plus shift, 256 + 512 = 768, becomes kXMod4 | kXShift = 0x41.
quint16 xModifiersFromCarbon(quint32 carbonMask) {
  quint16 x = 0;
  if (carbonMask & kCarbonCommand) x |= kXMod4;
  if (carbonMask & kCarbonShift) x |= kXShift;
  if (carbonMask & kCarbonOption) x |= kXMod1;
  if (carbonMask & kCarbonControl) x |= kXControl;
  return x;
}

// Uses the same pairing as xModifiersFromCarbon, so 0x41 gives kFlagCommand | kFlagShift; change
// the two together.
quint64 appKitFlagsFromXState(quint16 xState) {
  quint64 flags = 0;
  if (xState & kXLock) flags |= kFlagCapsLock;
  if (xState & kXShift) flags |= kFlagShift;
  if (xState & kXControl) flags |= kFlagControl;
  if (xState & kXMod1) flags |= kFlagOption;
  if (xState & kXMod4) flags |= kFlagCommand;
  return flags;
}

QList<quint32> mappedCarbonKeyCodes() {
  QList<quint32> codes;
  for (const Entry& e : kTable) codes.append(e.carbon);
  // The table follows keyboard groups, not code order: F1 (122) stands before F2 (120).
  std::sort(codes.begin(), codes.end());
  return codes;
}

}  // namespace gm::keys
