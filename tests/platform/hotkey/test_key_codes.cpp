/*
 * Pins the conversions between Carbon key codes, X keysyms, X modifier masks and AppKit flags to
 * literal values. The round trip shows that the two key lookups agree with each other; the fixed
 * pairs catch a mistake that both directions share.
 */
#include <gtest/gtest.h>

#include "platform/hotkey/KeyCodes.h"

using namespace gm;
using namespace gm::keys;

TEST(KeyCodes, EveryMappedCodeRoundTripsThroughItsKeysym) {
  const QList<quint32> codes = mappedCarbonKeyCodes();
  // The exact count also keeps the loop from passing on an empty list; mapping another key means
  // changing it.
  EXPECT_EQ(codes.size(), 100);
  for (quint32 code : codes) {
    const auto sym = keysymForCarbonKeyCode(code);
    ASSERT_TRUE(sym.has_value()) << code;
    // Holds only if no two codes share a keysym: 36 gives 0xff0d and 76 gives 0xff8d, so each
    // finds its way back.
    EXPECT_EQ(carbonKeyCodeForKeysym(*sym), code) << code;
  }
}

TEST(KeyCodes, UsLayoutPositions) {
  struct Case {
    quint32 carbon;
    quint32 keysym;
  };
  // Printable keys are listed by their unshifted character, whose keysym equals its ASCII value.
  const Case cases[] = {
      {0, 'a'},      {40, 'k'},     {18, '1'},      {22, '6'},      {23, '5'},      {24, '='},
      {27, '-'},     {30, ']'},     {33, '['},      {39, '\''},     {41, ';'},      {42, '\\'},
      {50, '`'},     {36, 0xff0d},  {48, 0xff09},   {49, ' '},      {51, 0xff08},   {53, 0xff1b},
      {76, 0xff8d},  {82, 0xffb0},  {89, 0xffb7},   {91, 0xffb8},   {92, 0xffb9},   {65, 0xffae},
      {122, 0xffbe}, {99, 0xffc0},  {103, 0xffc8},  {111, 0xffc9},
      // The keys around the main block, and F13 … F20.
      {123, 0xff51}, {124, 0xff53}, {125, 0xff54},  {126, 0xff52},  {115, 0xff50},  {119, 0xff57},
      {116, 0xff55}, {121, 0xff56}, {117, 0xffff},  {114, 0xff6a},  {105, 0xffca},  {107, 0xffcb},
      {113, 0xffcc}, {106, 0xffcd}, {64, 0xffce},   {79, 0xffcf},   {80, 0xffd0},   {90, 0xffd1},
  };
  for (const Case& c : cases) EXPECT_EQ(keysymForCarbonKeyCode(c.carbon), c.keysym) << c.carbon;
}

// Absence has to be an empty optional, since 0 is itself a valid code, that of the A key.
TEST(KeyCodes, KeysWithoutACarbonCodeHaveNone) {
  EXPECT_FALSE(keysymForCarbonKeyCode(10).has_value());
  EXPECT_FALSE(keysymForCarbonKeyCode(52).has_value());
  EXPECT_FALSE(keysymForCarbonKeyCode(kModifierOnlyKeyCode).has_value());
  EXPECT_FALSE(carbonKeyCodeForKeysym(0xff63).has_value());  // Insert
  EXPECT_FALSE(carbonKeyCodeForKeysym(0xff67).has_value());  // Menu
  EXPECT_FALSE(carbonKeyCodeForKeysym(0xffe9).has_value());  // Alt_L
  // A shifted letter is still the letter's key.
  EXPECT_EQ(carbonKeyCodeForKeysym('K'), 40u);
}

// Each modifier is checked alone, then combined: 6400 is 4096 + 2048 + 256, hence Control, Mod1
// and Mod4.
TEST(KeyCodes, CarbonMaskToXModifiers) {
  EXPECT_EQ(xModifiersFromCarbon(0), 0);
  EXPECT_EQ(xModifiersFromCarbon(256), kXMod4);
  EXPECT_EQ(xModifiersFromCarbon(512), kXShift);
  EXPECT_EQ(xModifiersFromCarbon(2048), kXMod1);
  EXPECT_EQ(xModifiersFromCarbon(4096), kXControl);
  EXPECT_EQ(xModifiersFromCarbon(6400), kXControl | kXMod1 | kXMod4);
  // Caps lock (1024) and unknown bits have no X grab modifier.
  EXPECT_EQ(xModifiersFromCarbon(1024 | 1 | 0x10000), 0);
}

// Unlike the grab mask above, this direction does carry Caps Lock.
TEST(KeyCodes, XStateToAppKitFlags) {
  EXPECT_EQ(appKitFlagsFromXState(kXShift), kFlagShift);
  EXPECT_EQ(appKitFlagsFromXState(kXControl), kFlagControl);
  EXPECT_EQ(appKitFlagsFromXState(kXMod1), kFlagOption);
  EXPECT_EQ(appKitFlagsFromXState(kXMod4), kFlagCommand);
  EXPECT_EQ(appKitFlagsFromXState(kXLock), kFlagCapsLock);
  // NumLock, Mod3, Mod5 and pointer buttons carry no flag.
  EXPECT_EQ(appKitFlagsFromXState(kXMod2 | kXMod3 | kXMod5 | 0x100), 0u);
  // Mod2 set beside real modifiers must leave their flags untouched, as happens when keys are
  // pressed with NumLock on.
  EXPECT_EQ(appKitFlagsFromXState(kXShift | kXMod1 | kXMod2), kFlagShift | kFlagOption);
}
