/*
 * Drives HotkeyManager against a live X server, sending synthetic key strokes and comparing the
 * callbacks that come back. The fixture's make() builds a manager whose press and release
 * callbacks append to a shared list, and stroke() clears that list, sends keys through xdotool and
 * returns what arrived. A second X client takes combinations first to provoke refusals, or takes
 * them afterwards to prove that they were given back. The tests use the real display, so grabs and
 * lock keys left behind would affect later strokes.
 */
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "XTestSupport.h"
#include "lookup/HotkeyConflictChecker.h"
#include "lookup/HotkeyManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/hotkey/X11HotkeyRegistrar.h"

using namespace gm;
using namespace std::chrono_literals;
using test::xdotool;

namespace {

// The texts users read, written out: a change to one must show here.
const QString kPreviousRemainsActive = QStringLiteral(
    "The system could not register that hotkey because it is already in use. Your previous hotkey remains active.");
const QString kChooseDifferent = QStringLiteral(
    "The system could not register this hotkey because it is already in use. Choose a different combination.");
const QString kRefused = QString::fromUtf8(
    "The system refused to register this combination — something else (a system feature or another app) has already "
    "claimed it.");

class HotkeyManagerX11 : public ::testing::Test {
 protected:
  test::ScopedHome home;
  // Declared after home because its path is built from home.path(), and members are initialised in
  // declaration order.
  UserDefaults defaults{home.path() + "/defaults.json"};
  X11HotkeyRegistrar registrar;
  QStringList calls;

  std::unique_ptr<HotkeyManager> make() {
    auto m = std::make_unique<HotkeyManager>(defaults, registrar, KeyEventMonitors::system());
    // The callbacks capture the fixture, so a manager must not outlive it; the tests keep theirs
    // in local variables.
    m->onHotkeyPressed = [this] { calls.append("press"); };
    m->onHotkeyReleased = [this] { calls.append("release"); };
    return m;
  }
  // Sends the keys and waits for the expected number of callbacks, and a little
  // more to catch extras.
  QStringList stroke(const QStringList& xdotoolArgs, int expected) {
    calls.clear();
    EXPECT_TRUE(xdotool(xdotoolArgs));
    // A timeout is not reported here: the short list is returned and the caller's comparison
    // fails. With 0 expected there is nothing to wait for, so the longer 400 ms below is the whole
    // window in which a stray callback can show up.
    if (expected > 0) test::waitUntil([&] { return calls.size() >= expected; }, 3000ms);
    test::spinFor(expected > 0 ? 250ms : 400ms);
    return calls;
  }
};

const QStringList kPressRelease{"press", "release"};

}  // namespace

TEST_F(HotkeyManagerX11, AltSpaceGivesOnePressAndOneReleaseAlsoWithNumLock) {
  auto m = make();
  ASSERT_TRUE(m->updateHotkey(49, 2048));
  test::OtherXClient x;
  EXPECT_EQ(stroke({"key", "alt+space"}, 2), kPressRelease);
  // X matches a key grab on the exact modifier state, and NumLock adds a bit to it, so a grab for
  // Alt alone would miss this stroke.
  x.setNumLock(true);
  EXPECT_EQ(stroke({"key", "alt+space"}, 2), kPressRelease);
  x.setNumLock(false);
  m->unregister();
  EXPECT_EQ(stroke({"key", "alt+space"}, 0), QStringList());
}

TEST_F(HotkeyManagerX11, CombinationHeldByAnotherClientLeavesTheOldHotkeyWorking) {
  test::OtherXClient other;
  ASSERT_TRUE(other.grab(40, 6144));  // Control+Alt+K
  {
    // The scope destroys this manager before the next one is made, so its grab on Alt+Space is
    // gone by then. The defaults are shared and still hold key code 49.
    auto m = make();
    ASSERT_TRUE(m->updateHotkey(49, 2048));
    EXPECT_FALSE(m->updateHotkey(40, 6144));
    EXPECT_EQ(m->registrationError(), kPreviousRemainsActive);
    EXPECT_EQ(m->currentKeyCode(), 49u);
    EXPECT_EQ(defaults.integerForKey(HotkeyManager::kKeyCodeDefaultsKey), 49);
    EXPECT_EQ(stroke({"key", "alt+space"}, 2), kPressRelease);
  }
  // Nothing active before: the other message, and no hotkey.
  auto fresh = make();
  EXPECT_FALSE(fresh->updateHotkey(40, 6144));
  EXPECT_EQ(fresh->registrationError(), kChooseDifferent);
  EXPECT_FALSE(fresh->hasRegisteredHotkey());
  EXPECT_EQ(stroke({"key", "alt+space"}, 0), QStringList());
}

TEST_F(HotkeyManagerX11, ModifierOnlyAltFiresOnLettingGo) {
  auto m = make();
  ASSERT_TRUE(m->updateHotkey(0xFFFFFFFF, 2048));
  EXPECT_EQ(stroke({"keydown", "alt", "keyup", "alt"}, 2), kPressRelease);
  EXPECT_EQ(stroke({"keydown", "alt", "keydown", "shift", "keyup", "alt+shift"}, 0), QStringList());
  // Alt is the last key up here, yet the Shift pressed in between has already ruled out a
  // modifier-only stroke.
  EXPECT_EQ(stroke({"keydown", "alt", "keydown", "shift", "keyup", "shift", "keyup", "alt"}, 0), QStringList());
  // An ordinary shortcut with the modifier is not the hotkey.
  EXPECT_EQ(stroke({"key", "alt+b"}, 0), QStringList());
  // The cancelled strokes must leave no state behind that blocks the next plain tap.
  EXPECT_EQ(stroke({"keydown", "alt", "keyup", "alt"}, 2), kPressRelease);
  m->unregister();
  EXPECT_EQ(stroke({"keydown", "alt", "keyup", "alt"}, 0), QStringList());
}

TEST_F(HotkeyManagerX11, ConflictCheckSeesTheOtherClientAndSparesTheActiveGrab) {
  test::OtherXClient other;
  ASSERT_TRUE(other.grab(40, 6144));
  auto m = make();
  ASSERT_TRUE(m->updateHotkey(HotkeyManager::kDefaultKeyCode, HotkeyManager::kDefaultModifiers));
  // 6144 is 4096 (Control) + 2048 (Alt), so the check of 49 with 6144 below is spared only if this
  // pair equals it.
  const std::pair<quint32, quint32> active{m->currentKeyCode(), m->currentModifiers()};

  const auto held = HotkeyConflictChecker::check(40, 6144, active, registrar);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->reasons, QStringList({kRefused}));
  EXPECT_FALSE(HotkeyConflictChecker::check(49, 6144, active, registrar).has_value());
  // A free combination is taken and given back at once.
  EXPECT_FALSE(HotkeyConflictChecker::check(37, 6144, active, registrar).has_value());
  test::OtherXClient probe;
  // The server refuses a grab that another client holds, so success proves that the check released
  // its trial registration.
  EXPECT_TRUE(probe.grab(37, 6144));
  // Without the active pair the test registration collides with our own grab.
  EXPECT_EQ(HotkeyConflictChecker::check(49, 6144, std::nullopt, registrar)->reasons,
            QStringList({kRefused}));
  // The active hotkey was never disturbed.
  EXPECT_EQ(stroke({"key", "ctrl+alt+space"}, 2), kPressRelease);
}
