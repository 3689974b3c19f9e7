/*
 * Drives HotkeyManager against a fake registrar and fake key monitors, with defaults kept in a
 * temporary home. A manager reads its stored pair when it is built, but takes hold of a hotkey
 * only through updateHotkey or registerAtLaunch. Ordinary pairs go to the registrar, while
 * modifier-only ones are recognised from monitored key events. The tests follow both roads through
 * success, refusal, fallback to the previous hotkey and unregistering, and check the stored
 * values, the error text, the signals and the press and release callbacks.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "FakeHotkeyPlatform.h"
#include "TestEnv.h"
#include "lookup/HotkeyManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/hotkey/KeyCodes.h"

using namespace gm;

namespace {

// The texts users read, written out: a change to one must show here.
const QString kPreviousRemainsActive = QStringLiteral(
    "The system could not register that hotkey because it is already in use. Your previous hotkey remains active.");
// Expected when a change fails and no hotkey is left in force; the text above is for a failure
// after which the earlier one still works.
const QString kChooseDifferent = QStringLiteral(
    "The system could not register this hotkey because it is already in use. Choose a different combination.");

// The fakes and the defaults belong to the fixture and are shared by all managers a test makes, so
// what one manager stores or registers is still there for the next. The home has to be declared
// before the defaults, whose file path is built from it.
class HotkeyManagerTest : public ::testing::Test {
 protected:
  test::ScopedHome home;
  UserDefaults defaults{home.path() + "/defaults.json"};
  test::FakeHotkeyRegistrar registrar;
  test::FakeKeyEventMonitors monitors;
  QStringList calls;

  // The callbacks write into the fixture's call list, so a test can check both how often and in
  // which order they ran. The tests keep the manager in a local variable, which is destroyed
  // before the fixture members it works with.
  std::unique_ptr<HotkeyManager> make() {
    auto m = std::make_unique<HotkeyManager>(defaults, registrar, monitors);
    m->onHotkeyPressed = [this] { calls.append("press"); };
    m->onHotkeyReleased = [this] { calls.append("release"); };
    return m;
  }
  // Looks at the key code entry alone; a missing entry reads as an invalid QVariant.
  bool stored() const { return defaults.storedObject(HotkeyManager::kKeyCodeDefaultsKey).isValid(); }
};

// The flags are the whole set held after the change, not the key that changed, so flags(0) means
// that everything has been let go.
KeyEvent flags(quint64 appKitFlags) {
  KeyEvent e;
  e.type = KeyEventType::FlagsChanged;
  e.modifierFlags = appKitFlags;
  return e;
}

// The flags are the modifiers held while the key goes down; 48 with kAlt is Alt+Tab.
KeyEvent keyDown(quint32 code, quint64 appKitFlags) {
  KeyEvent e;
  e.type = KeyEventType::KeyDown;
  e.keyCode = code;
  e.modifierFlags = appKitFlags;
  return e;
}

// Played events carry these AppKit flags, whereas hotkeys are given as masks such as 2048 for Alt.
// The manager has to translate before it compares the two.
constexpr quint64 kAlt = keys::kFlagOption, kShift = keys::kFlagShift, kCtrl = keys::kFlagControl;

}  // namespace

// The two halves are judged separately: an unusable value is replaced by its own default and the
// other half is kept. A key code of true with the mask 512 therefore gives 49 with 512.
TEST_F(HotkeyManagerTest, StartsFromTheStoredPairOrTheDefault) {
  struct Case {
    QVariant keyCode, modifiers;
    quint32 expectedKey, expectedMods;
  };
  const Case cases[] = {
      // The default is Ctrl+Alt+Space; a stored Alt+Space stays the user's.
      {QVariant(), QVariant(), 49, 6144},
      {QVariant(qlonglong(49)), QVariant(qlonglong(2048)), 49, 2048},
      {QVariant(qlonglong(40)), QVariant(qlonglong(6144)), 40, 6144},
      {QVariant(qlonglong(0xFFFFFFFF)), QVariant(qlonglong(2560)), 0xFFFFFFFF, 2560},
      {QVariant("40"), QVariant(5.5), 49, 6144},                          // not integers
      {QVariant(qlonglong(-1)), QVariant(qlonglong(0x100000000)), 49, 6144},  // outside 32 bits
      {QVariant(true), QVariant(qlonglong(512)), 49, 512},
  };
  for (const Case& c : cases) {
    // The cases share one defaults store, so the previous pair has to go first. An invalid
    // QVariant in a case means that the entry stays absent, which is how the first case gets both
    // defaults.
    defaults.removeObject(HotkeyManager::kKeyCodeDefaultsKey);
    defaults.removeObject(HotkeyManager::kModifiersDefaultsKey);
    if (c.keyCode.isValid()) defaults.setValue(HotkeyManager::kKeyCodeDefaultsKey, c.keyCode);
    if (c.modifiers.isValid()) defaults.setValue(HotkeyManager::kModifiersDefaultsKey, c.modifiers);
    auto m = make();
    EXPECT_EQ(m->currentKeyCode(), c.expectedKey) << c.keyCode.toString().toStdString();
    EXPECT_EQ(m->currentModifiers(), c.expectedMods) << c.modifiers.toString().toStdString();
    EXPECT_FALSE(m->hasRegisteredHotkey());  // nothing is registered until updateHotkey
  }
}

// Each half is checked on its own first, then the pair as a whole. A bad mask costs only the mask:
// 40 with 7168 (6144 + 1024) keeps key 40 and gets 6144. A bare typing key costs the whole pair: 0
// with 0 becomes 49 with 6144, not A with the default modifiers.
TEST_F(HotkeyManagerTest, UnusableStoredHotkeysGiveTheDefaultWithTheReason) {
  struct Case {
    QVariant keyCode, modifiers;
    quint32 expectedKey, expectedMods;
    QString line;
  };
  const Case cases[] = {
      // A bare Space (or any typing key) would be grabbed from every application.
      {qlonglong(49), qlonglong(0), 49, 6144,
       "[HotkeyManager] The stored hotkey Space is a typing key without modifiers; using the default Ctrl+Alt+Space"},
      {qlonglong(0), qlonglong(0), 49, 6144,
       "[HotkeyManager] The stored hotkey A is a typing key without modifiers; using the default Ctrl+Alt+Space"},
      {qlonglong(49), qlonglong(1), 49, 6144,
       "[HotkeyManager] The stored customHotkeyModifiers 1 has bits that are no modifier; using the default 6144"},
      {qlonglong(49), qlonglong(1048576), 49, 6144,
       "[HotkeyManager] The stored customHotkeyModifiers 1048576 has bits that are no modifier; using the default "
       "6144"},
      {qlonglong(40), qlonglong(6144 | 1024), 40, 6144,
       "[HotkeyManager] The stored customHotkeyModifiers 7168 has bits that are no modifier; using the default 6144"},
      {QVariant("40"), qlonglong(4096), 49, 4096,
       "[HotkeyManager] The stored customHotkeyKeyCode 40 is not a key code; using the default 49"},
      {qlonglong(-1), qlonglong(4096), 49, 4096,
       "[HotkeyManager] The stored customHotkeyKeyCode -1 is not a key code; using the default 49"},
      // Not typing keys: F5 and a modifier-only chord on their own are fine.
      {qlonglong(96), qlonglong(0), 96, 0, ""},
      {qlonglong(0xFFFFFFFF), qlonglong(2560), 0xFFFFFFFF, 2560, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    defaults.setValue(HotkeyManager::kKeyCodeDefaultsKey, c.keyCode);
    defaults.setValue(HotkeyManager::kModifiersDefaultsKey, c.modifiers);
    // The capture has to start before the manager is built, because the reason is logged during
    // construction.
    test::LogCapture log;
    auto m = make();
    EXPECT_EQ(m->currentKeyCode(), c.expectedKey);
    EXPECT_EQ(m->currentModifiers(), c.expectedMods);
    // The whole log is compared, so a second message about the same pair would fail too. With 49
    // and 1 only the mask is reported: once it is replaced by 6144, Space is no longer bare.
    EXPECT_EQ(log.logLines(), c.line.isEmpty() ? QStringList() : QStringList{c.line});
    // Launch registers what was chosen, never the stored typing key.
    registrar.active.clear();
    ASSERT_TRUE(m->registerAtLaunch());
    EXPECT_EQ(m->currentKeyCode(), c.expectedKey);
    // A modifier-only hotkey is served by the monitors, so the registrar has no entry to look at.
    if (c.expectedKey != HotkeyManager::kModifierOnlyKeyCode) {
      ASSERT_EQ(registrar.active.size(), 1);
      EXPECT_EQ(registrar.active.first().keyCode, c.expectedKey);
      EXPECT_EQ(registrar.active.first().modifiers, c.expectedMods);
    }
    m->unregister();
  }
}

// Nothing is stored here, so launch tries the default pair and finds it taken. The failure reaches
// the user through the error property and the log, and the defaults stay unwritten.
TEST_F(HotkeyManagerTest, AHotkeyThatCannotBeRegisteredAtLaunchIsLogged) {
  registrar.taken.insert({49, 6144});
  test::LogCapture log;
  auto m = make();
  EXPECT_FALSE(m->registerAtLaunch());
  EXPECT_EQ(m->registrationError(), HotkeyManager::kChooseDifferentError);
  EXPECT_EQ(log.logLines(),
            QStringList{"[HotkeyManager] Could not register the hotkey Ctrl+Alt+Space at launch: another application "
                        "holds it, the keyboard has no such key, or the session allows no global hotkeys"});
  EXPECT_FALSE(stored());
}

// Merely building a manager must not write the default pair into the defaults; that happens once
// the registration has succeeded.
TEST_F(HotkeyManagerTest, FirstLaunchRegistersTheDefaultAndStoresOnlyAfterSuccess) {
  auto m = make();
  EXPECT_FALSE(stored());
  QSignalSpy keySpy(m.get(), &HotkeyManager::currentKeyCodeChanged);
  QSignalSpy errorSpy(m.get(), &HotkeyManager::registrationErrorChanged);
  ASSERT_TRUE(m->updateHotkey(m->currentKeyCode(), m->currentModifiers()));
  ASSERT_EQ(registrar.active.size(), 1);
  EXPECT_EQ(registrar.active.first().keyCode, 49u);
  EXPECT_EQ(registrar.active.first().modifiers, 6144u);
  EXPECT_EQ(registrar.active.first().identity, HotkeyManager::hotKeyID);
  EXPECT_EQ(defaults.integerForKey(HotkeyManager::kKeyCodeDefaultsKey), 49);
  EXPECT_EQ(defaults.integerForKey(HotkeyManager::kModifiersDefaultsKey), 6144);
  // The key code was 49 before the update and is 49 after it, so the signal announces a successful
  // update rather than a different value. A listener must not take it as proof of a change.
  EXPECT_EQ(keySpy.count(), 1);
  EXPECT_EQ(errorSpy.count(), 1);
  EXPECT_FALSE(m->registrationError().has_value());

  ASSERT_TRUE(m->updateHotkey(40, 6144));
  ASSERT_EQ(registrar.active.size(), 1);  // the old one went first
  EXPECT_EQ(registrar.active.first().keyCode, 40u);
  EXPECT_EQ(m->currentKeyCode(), 40u);
  EXPECT_EQ(m->currentModifiers(), 6144u);
  EXPECT_EQ(defaults.integerForKey(HotkeyManager::kModifiersDefaultsKey), 6144);
}

// Both fields have to be set before either signal goes out. If each were set and announced in
// turn, the first listener call would see the new key with the old mask, 40 with 2048, a pair
// nobody chose.
TEST_F(HotkeyManagerTest, KeyAndMaskAreAnnouncedTogether) {
  auto m = make();
  ASSERT_TRUE(m->updateHotkey(49, 2048));
  std::vector<std::pair<quint32, quint32>> seen;
  const auto look = [&] { seen.emplace_back(m->currentKeyCode(), m->currentModifiers()); };
  QObject::connect(m.get(), &HotkeyManager::currentKeyCodeChanged, look);
  QObject::connect(m.get(), &HotkeyManager::currentModifiersChanged, look);
  ASSERT_TRUE(m->updateHotkey(40, 6144));
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& pair : seen) EXPECT_EQ(pair, (std::pair<quint32, quint32>{40, 6144}));
}

// The old hotkey is released before the new one is tried, so a refusal means registering the old
// one again. The current pair and the defaults change only on success and therefore still name 49
// with 2048.
TEST_F(HotkeyManagerTest, TakenPairKeepsThePreviousActive) {
  auto m = make();
  ASSERT_TRUE(m->updateHotkey(49, 2048));
  registrar.taken.insert({40, 6144});
  EXPECT_FALSE(m->updateHotkey(40, 6144));
  EXPECT_EQ(m->registrationError(), kPreviousRemainsActive);
  EXPECT_EQ(m->currentKeyCode(), 49u);
  EXPECT_EQ(m->currentModifiers(), 2048u);
  EXPECT_EQ(defaults.integerForKey(HotkeyManager::kKeyCodeDefaultsKey), 49);
  ASSERT_EQ(registrar.active.size(), 1);
  EXPECT_EQ(registrar.active.first().keyCode, 49u);

  // The restored hotkey still reaches the callbacks.
  registrar.press(HotkeyManager::hotKeyID);
  registrar.release(HotkeyManager::hotKeyID);
  EXPECT_EQ(calls, QStringList({"press", "release"}));

  // A later success clears the error.
  ASSERT_TRUE(m->updateHotkey(40, 2048));
  EXPECT_FALSE(m->registrationError().has_value());
}

// Restoring the old hotkey can be refused as well. No hotkey is then in force, and the message
// must not promise that the previous one remains active.
TEST_F(HotkeyManagerTest, TakenPairWithThePreviousGoneToo) {
  auto m = make();
  ASSERT_TRUE(m->updateHotkey(49, 2048));
  registrar.taken.insert({40, 6144});
  registrar.taken.insert({49, 2048});  // someone took the old one meanwhile
  EXPECT_FALSE(m->updateHotkey(40, 6144));
  EXPECT_EQ(m->registrationError(), kChooseDifferent);
  EXPECT_TRUE(registrar.active.isEmpty());
  EXPECT_FALSE(m->hasRegisteredHotkey());
  // The current pair still names the last accepted hotkey although none is registered, so
  // hasRegisteredHotkey is the one to ask whether a hotkey works.
  EXPECT_EQ(m->currentKeyCode(), 49u);
}

TEST_F(HotkeyManagerTest, TakenPairWithNothingActiveBefore) {
  auto m = make();
  registrar.taken.insert({49, 2048});
  EXPECT_FALSE(m->updateHotkey(49, 2048));
  EXPECT_EQ(m->registrationError(), kChooseDifferent);
  EXPECT_EQ(registrar.attempts.size(), 1);  // no restore attempted
  EXPECT_FALSE(stored());
}

// An empty optional stands for a key that has no code. It fails before the registrar is asked, so
// the hotkey in force is not released and registered again, as it would be for a taken pair.
TEST_F(HotkeyManagerTest, AKeyWithoutACodeIsRefusedLikeATakenPair) {
  auto m = make();
  // Nothing active yet: nothing to fall back on.
  EXPECT_FALSE(m->updateHotkey(std::optional<quint32>(), 4096));
  EXPECT_EQ(m->registrationError(), kChooseDifferent);
  ASSERT_TRUE(m->updateHotkey(std::optional<quint32>(49), 6144));
  EXPECT_FALSE(m->registrationError().has_value());
  // Counted after the successful update, so that any further attempt, even one to restore the same
  // hotkey, would show.
  const int attempts = registrar.attempts.size();
  EXPECT_FALSE(m->updateHotkey(std::optional<quint32>(), 4096));
  EXPECT_EQ(m->registrationError(), kPreviousRemainsActive);
  EXPECT_EQ(registrar.attempts.size(), attempts);  // nothing to register, the hotkey in force untouched
  ASSERT_EQ(registrar.active.size(), 1);
  EXPECT_EQ(m->currentKeyCode(), 49u);
  EXPECT_EQ(m->currentModifiers(), 6144u);
  EXPECT_EQ(defaults.integerForKey(HotkeyManager::kModifiersDefaultsKey), 6144);
}

// Signature and number both have to match: the second event has the right signature and is still
// turned down because its number is 2. The return value tells whether the event was handled.
TEST_F(HotkeyManagerTest, OtherIdentitiesAreNotOurs) {
  auto m = make();
  ASSERT_TRUE(m->updateHotkey(49, 2048));
  EXPECT_FALSE(m->handleHotkeyEvent(HotkeyIdentity{HotkeyManager::fourCharCode("GsmT"), 2}, HotkeyEventKind::Pressed));
  EXPECT_FALSE(m->handleHotkeyEvent(HotkeyIdentity{HotkeyManager::hotKeyID.signature, 2}, HotkeyEventKind::Pressed));
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_TRUE(m->handleHotkeyEvent(HotkeyManager::hotKeyID, HotkeyEventKind::Released));
  EXPECT_EQ(calls, QStringList({"release"}));

  // After unregister the registrar's events no longer reach the callbacks.
  m->unregister();
  registrar.press(HotkeyManager::hotKeyID);
  EXPECT_EQ(calls, QStringList({"release"}));
}

// The registrar takes no part in a modifier-only hotkey, so the pair marked as taken cannot make
// the update fail. The two monitors live exactly as long as such a hotkey is in force, and they
// must come back when a change to an ordinary pair is refused.
TEST_F(HotkeyManagerTest, ModifierOnlyRoadInstallsMonitorsAndNeverFails) {
  auto m = make();
  registrar.taken.insert({0xFFFFFFFF, 2048});  // never asked
  ASSERT_TRUE(m->updateHotkey(0xFFFFFFFF, 2048));
  EXPECT_TRUE(registrar.attempts.isEmpty());
  EXPECT_TRUE(m->hasModifierOnlyMonitors());
  EXPECT_EQ(monitors.aliveCount(), 2);
  // Switching to an ordinary hotkey removes both monitors.
  ASSERT_TRUE(m->updateHotkey(49, 2048));
  EXPECT_EQ(monitors.aliveCount(), 0);
  EXPECT_FALSE(m->hasModifierOnlyMonitors());
  // And a failed change from the modifier-only road restores it.
  ASSERT_TRUE(m->updateHotkey(0xFFFFFFFF, 2048));
  registrar.taken.insert({40, 6144});
  EXPECT_FALSE(m->updateHotkey(40, 6144));
  EXPECT_EQ(m->registrationError(), kPreviousRemainsActive);
  EXPECT_EQ(monitors.aliveCount(), 2);
  m->unregister();
  EXPECT_EQ(monitors.aliveCount(), 0);
}

// A chord counts when the modifiers held together reach exactly the required set, with no other
// modifier and no key pressed before all are let go. Nothing may be reported on the way down,
// since Alt may still turn into Alt+Tab; press and release are therefore both sent at the end.
TEST_F(HotkeyManagerTest, ModifierOnlyChordsFireOnTheirRelease) {
  struct Case {
    const char* name;
    quint32 required;
    QList<KeyEvent> events;
    bool fires;
  };
  // For 6144 the held set may grow and shrink step by step: Control, Control+Alt, Control, nothing
  // still fires. An extra modifier spoils the chord until everything is released, so Alt,
  // Alt+Shift, Alt, nothing does not. A spoiled chord leaves the next one unaffected, and Caps
  // Lock counts neither as held nor as extra.
  const Case cases[] = {
      {"Alt alone", 2048, {flags(kAlt), flags(0)}, true},
      {"Alt then Shift, Alt let go first", 2048, {flags(kAlt), flags(kAlt | kShift), flags(kShift), flags(0)}, false},
      {"Alt then Shift, Shift let go first", 2048, {flags(kAlt), flags(kAlt | kShift), flags(kAlt), flags(0)}, false},
      {"Shift alone for an Alt hotkey", 2048, {flags(kShift), flags(0)}, false},
      {"Alt+Tab", 2048, {flags(kAlt), keyDown(48, kAlt), flags(0)}, false},
      {"Shift for a capital", 512, {flags(kShift), keyDown(0, kShift), flags(0)}, false},
      {"Alt+Tab, then Alt alone", 2048, {flags(kAlt), keyDown(48, kAlt), flags(0), flags(kAlt), flags(0)}, true},
      {"Control+Alt in either order", 6144, {flags(kCtrl), flags(kCtrl | kAlt), flags(kCtrl), flags(0)}, true},
      {"Control+Alt, Alt let go first", 6144, {flags(kAlt), flags(kCtrl | kAlt), flags(kAlt), flags(0)}, true},
      {"Control alone for Control+Alt", 6144, {flags(kCtrl), flags(0)}, false},
      {"Caps Lock changes nothing", 2048, {flags(keys::kFlagCapsLock), flags(kAlt | keys::kFlagCapsLock),
                                           flags(keys::kFlagCapsLock)}, true},
      {"a key with no modifier held", 2048, {keyDown(0, 0), flags(kAlt), flags(0)}, true},
  };
  for (const Case& c : cases) {
    auto m = make();
    ASSERT_TRUE(m->updateHotkey(0xFFFFFFFF, c.required));
    calls.clear();
    for (const KeyEvent& e : c.events) monitors.play(e);
    EXPECT_EQ(calls, c.fires ? QStringList({"press", "release"}) : QStringList()) << c.name;
    // No held modifier may be left over, or the next chord would start from a wrong set. The Caps
    // Lock case ends with that flag still on and has to read as 0 as well.
    EXPECT_EQ(m->standaloneHeldModifiers(), 0u) << c.name;
  }
}

// The second delivery of an event must change nothing. When the repeated flags(0) arrives, the
// chord has already been reported and the held set is empty, so no second press and release
// follow.
TEST_F(HotkeyManagerTest, ModifierOnlyEventsSeenByBothMonitorsFireOnce) {
  auto m = make();
  ASSERT_TRUE(m->updateHotkey(0xFFFFFFFF, 2048));
  // An event to this application is seen by the raw-key monitor and the local one.
  for (const KeyEvent& e : {flags(kAlt), flags(0)}) {
    monitors.play(e, true);
    monitors.play(e, false);
  }
  EXPECT_EQ(calls, QStringList({"press", "release"}));
}
