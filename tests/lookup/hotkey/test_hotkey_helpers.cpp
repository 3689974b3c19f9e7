/*
 * Checks the HotkeyManager helpers that can be called without an instance, so no registrar,
 * monitors or stored defaults are involved. They turn key codes and modifier masks into the text
 * users read, translate AppKit event flags into the mask that hotkeys are stored with, tell typing
 * keys from others, and pack a four-letter code into an identity. Each test compares results with
 * literal tables, so a changed name, bit or order shows up as a failing row.
 */
#include <gtest/gtest.h>

#include "lookup/HotkeyManager.h"

using namespace gm;

TEST(HotkeyKeyName, WholeTable) {
  // The position in the list is the key code, so an entry added or dropped shifts all that follow:
  // "Space" has to stay at 49. Codes without a name show their number in parentheses, such as 10
  // and 52.
  const QStringList mainBlock = {
      "A", "S", "D", "F", "H", "G", "Z", "X", "C", "V", "(10)", "B", "Q", "W", "E", "R", "Y", "T",
      "1", "2", "3", "4", "6", "5", "=", "9", "7", "-", "8", "0", "]", "O", "U", "[", "I", "P",
      "\u21A9", "L", "J", "'", "K", ";", "\\", ",", "/", "N", "M", ".", "\u21E5", "Space", "`", "\u232B",
      "(52)", "\u238B"};
  for (int code = 0; code < mainBlock.size(); ++code) {
    EXPECT_EQ(HotkeyManager::keyName(code), mainBlock[code]) << code;
  }
  // Codes past the main block, in no order. 0xFFFFFFFF, the modifier-only marker, has an empty
  // name, while its neighbour 0xFFFFFFFE is treated as an ordinary unknown code.
  const std::pair<quint32, const char*> others[] = {
      {65, "Keypad ."},  {67, "Keypad *"},  {69, "Keypad +"},  {71, "Keypad Clear"}, {75, "Keypad /"},
      {76, "Keypad \u21A9"}, {78, "Keypad -"}, {81, "Keypad ="}, {82, "Keypad 0"}, {83, "Keypad 1"},
      {84, "Keypad 2"},  {85, "Keypad 3"},  {86, "Keypad 4"},  {87, "Keypad 5"},  {88, "Keypad 6"},
      {89, "Keypad 7"},  {91, "Keypad 8"},  {92, "Keypad 9"},  {122, "F1"},       {120, "F2"},
      {99, "F3"},        {118, "F4"},       {96, "F5"},        {97, "F6"},        {98, "F7"},
      {100, "F8"},       {101, "F9"},       {109, "F10"},      {103, "F11"},      {111, "F12"},
      {54, "(54)"},      {66, "(66)"},      {90, "(90)"},      {200, "(200)"},    {0xFFFFFFFE, "(4294967294)"},
      {0xFFFFFFFF, ""}};
  for (const auto& [code, name] : others) EXPECT_EQ(HotkeyManager::keyName(code), QString::fromUtf8(name)) << code;
}

TEST(HotkeyDisplayString, LinuxModifierNamesInFixedOrderThenKey) {
  struct Case {
    quint32 keyCode, modifiers;
    const char* expected;
  };
  // The masks are sums of 256 (Super), 512 (Shift), 2048 (Alt) and 4096 (Ctrl): 6400 is 4096 +
  // 2048 + 256.
  const Case cases[] = {
      {49, 2048, "Alt+Space"},
      {49, 6144, "Ctrl+Alt+Space"},
      {49, 6400, "Ctrl+Alt+Super+Space"},
      {0xFFFFFFFF, 2560, "Alt+Shift"},  // modifier-only: no trailing "+"
      {0xFFFFFFFF, 4096, "Ctrl"},
      {40, 256 | 512 | 2048 | 4096, "Ctrl+Alt+Shift+Super+K"},
      {200, 0, "(200)"},
      {10, 512, "Shift+(10)"},
      {69, 4096, "Ctrl+Keypad +"},
      {0, 1024 | 1 | 0x8000, "A"},  // other mask bits add nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HotkeyManager::displayString(c.keyCode, c.modifiers), QString::fromUtf8(c.expected)) << c.expected;
  }
}

TEST(HotkeyCarbonModifiers, FromAppKitFlags) {
  EXPECT_EQ(HotkeyManager::carbonModifiers(1u << 20), 256u);
  EXPECT_EQ(HotkeyManager::carbonModifiers(1u << 17), 512u);
  EXPECT_EQ(HotkeyManager::carbonModifiers(1u << 19), 2048u);
  EXPECT_EQ(HotkeyManager::carbonModifiers(1u << 18), 4096u);
  // The four bits are translated independently and combined: 256 + 512 + 2048 + 4096 = 6912.
  EXPECT_EQ(HotkeyManager::carbonModifiers((1u << 20) | (1u << 17) | (1u << 19) | (1u << 18)), 6912u);
  // Caps lock, numeric pad, help and function flags are ignored.
  EXPECT_EQ(HotkeyManager::carbonModifiers(1u << 16), 0u);
  EXPECT_EQ(HotkeyManager::carbonModifiers((1u << 21) | (1u << 22) | (1u << 23) | 0xFFFF), 0u);
}

TEST(HotkeyTypingKey, MainBlockReturnTabSpaceAndGraveOnly) {
  for (quint32 code = 0; code < 140; ++code) {
    // Codes 0 to 50 except the unnamed 10. The range ends just before Delete (51), and going on to
    // 139 also covers the keypad and the function keys.
    const bool expected = code < 51 && code != 10;
    EXPECT_EQ(HotkeyManager::isTypingKey(code), expected) << code;
  }
  EXPECT_TRUE(HotkeyManager::isTypingKey(36));
  EXPECT_TRUE(HotkeyManager::isTypingKey(48));
  EXPECT_FALSE(HotkeyManager::isTypingKey(51));
  EXPECT_FALSE(HotkeyManager::isTypingKey(53));
  EXPECT_FALSE(HotkeyManager::isTypingKey(0xFFFFFFFF));
}

TEST(HotkeyIdentityCode, FourCharCodePacking) {
  EXPECT_EQ(HotkeyManager::fourCharCode("GsmK"), 0x47736D4Bu);
  EXPECT_EQ(HotkeyManager::fourCharCode("GsmT"), 0x47736D54u);
  // Short codes are not padded, and bytes after the fourth are dropped, as "GsmKX" shows.
  EXPECT_EQ(HotkeyManager::fourCharCode("Gs"), 0x4773u);
  EXPECT_EQ(HotkeyManager::fourCharCode(""), 0u);
  EXPECT_EQ(HotkeyManager::fourCharCode("GsmKX"), 0x47736D4Bu);
  EXPECT_EQ(HotkeyManager::fourCharCode(QString::fromUtf8("é!")), 0xC3A921u);  // UTF-8 bytes
  EXPECT_EQ(HotkeyManager::hotKeyID, (HotkeyIdentity{0x47736D4B, 1}));
}
