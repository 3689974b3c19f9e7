#include <gtest/gtest.h>

#include "FakeHotkeyPlatform.h"
#include "lookup/HotkeyConflictChecker.h"

using namespace gm;

namespace {

// The texts users read, written out: a change to one must show here.
const QString kRefused = QString::fromUtf8(
    "The system refused to register this combination — something else (a system feature or another app) has already "
    "claimed it.");
const QString kBareKey = QString::fromUtf8(
    "This is a single key with no modifier (Super/Alt/Ctrl/Shift). Bare keys are global shortcuts, so they can stop that key or "
    "system action from working normally in other apps.");

using C = HotkeyConflictChecker;

QStringList reasonsOf(const std::optional<C::Conflict>& c) { return c ? c->reasons : QStringList(); }

}  // namespace

TEST(HotkeyConflictChecker, ReasonsInOrder) {
  test::FakeHotkeyRegistrar registrar;
  registrar.taken.insert({49, 256});
  registrar.taken.insert({99, 0});
  const std::pair<quint32, quint32> active{49, 6144};  // the default, Ctrl+Alt+Space
  struct Case {
    quint32 keyCode, modifiers;
    QStringList expected;
  };
  const Case cases[] = {
      {49, 256, {C::shortcutReason("Switch Input Source (Super+Space)"), kRefused}},
      {99, 0, {kBareKey, kRefused}},  // F3: no desktop row on Linux
      {48, 2048, {C::shortcutReason("Window Switcher (Alt+Tab)")}},
      {17, 6144, {C::shortcutReason("Open Terminal (Ctrl+Alt+T)")}},
      {49, 4096, {C::shortcutReason("Input Method (Ctrl+Space)")}},
      // Alt+Space opens the window menu (openbox, GNOME, Xfce, Cinnamon) or KRunner (Plasma).
      {49, 2048, {C::shortcutReason("Window Menu or Launcher (Alt+Space)")}},
      {118, 2048, {C::shortcutReason("Close Window (Alt+F4)")}},
      {37, 256, {C::shortcutReason("Lock Screen (Super+L)")}},
      {20, 256, {}},   // ⌘3: no row
      {20, 768, {}},   // the Mac's screenshot shortcut is no desktop shortcut here
      {49, 6144, {}},  // the active hotkey itself
      {0, 0, {kBareKey}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reasonsOf(C::check(c.keyCode, c.modifiers, active, registrar)), c.expected)
        << c.keyCode << "/" << c.modifiers;
  }
  EXPECT_FALSE(C::check(49, 6144, active, registrar).has_value());
}

TEST(HotkeyConflictChecker, ReasonTexts) {
  EXPECT_EQ(C::shortcutReason("Lock Screen (Super+L)"),
            QString::fromUtf8("This matches a common desktop shortcut: Lock Screen (Super+L). Using it may stop that shortcut "
                              "from working, or Glossmere's hotkey may not register at all. (This is a best-effort list "
                              "of well-known shortcuts, not a complete check of every shortcut on your computer.)"));
  EXPECT_EQ(C::wellKnownShortcuts().size(), 12);
  // Every name writes its combination in the desktop's key names.
  for (const C::Shortcut& row : C::wellKnownShortcuts()) {
    for (const QChar glyph : {QChar(0x2303), QChar(0x2325), QChar(0x21E7), QChar(0x2318)})
      EXPECT_FALSE(row.name.contains(glyph)) << row.name.toStdString();
  }
}

TEST(HotkeyConflictChecker, TestRegistrationIsGivenBackAndSkippedForTheActiveAndModifierOnly) {
  test::FakeHotkeyRegistrar registrar;
  EXPECT_FALSE(C::check(40, 6144, std::nullopt, registrar).has_value());
  ASSERT_EQ(registrar.attempts.size(), 1);
  EXPECT_EQ(registrar.attempts[0].identity, (HotkeyIdentity{0x47736D54, 2}));
  EXPECT_TRUE(registrar.active.isEmpty());

  registrar.attempts.clear();
  // The active hotkey is not test-registered, though a bare key still reports.
  EXPECT_EQ(reasonsOf(C::check(122, 0, std::pair<quint32, quint32>{122, 0}, registrar)),
            QStringList({kBareKey}));
  // Modifier-only combinations match no row and are never tested.
  EXPECT_FALSE(C::check(0xFFFFFFFF, 2048, std::nullopt, registrar).has_value());
  EXPECT_FALSE(C::check(0xFFFFFFFF, 2048, std::pair<quint32, quint32>{49, 2048}, registrar).has_value());
  EXPECT_TRUE(registrar.attempts.isEmpty());
  // Same key with another mask is not the active hotkey: it is tested.
  C::check(49, 2560, std::pair<quint32, quint32>{49, 2048}, registrar);
  EXPECT_EQ(registrar.attempts.size(), 1);
}
