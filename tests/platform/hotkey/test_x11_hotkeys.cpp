#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include "TestEnv.h"
#include "XTestSupport.h"
#include "platform/hotkey/GlobalKeyMonitor.h"
#include "platform/hotkey/KeyCodes.h"
#include "platform/hotkey/KeyboardMap.h"
#include "platform/hotkey/LocalEventMonitor.h"
#include "platform/hotkey/X11HotkeyRegistrar.h"

using namespace gm;
using namespace std::chrono_literals;
using test::xdotool;

namespace {

const HotkeyIdentity kId{0x47736D4B, 1};

// Counts a registrar's events in order.
struct Recorder {
  // Entries have the form "1:press", with the id of the registered identity in front. The
  // connected lambda holds this object's address, so a Recorder must stay in place while its
  // registrar can emit.
  QStringList events;
  explicit Recorder(HotkeyRegistrar& r) {
    QObject::connect(&r, &HotkeyRegistrar::hotkeyEvent, [this](HotkeyIdentity id, HotkeyEventKind kind) {
      events.append(QStringLiteral("%1:%2").arg(id.id).arg(kind == HotkeyEventKind::Pressed ? "press" : "release"));
    });
  }
};

// The connection belongs to Qt and must not be closed here.
xcb_connection_t* qtConnection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

}  // namespace

TEST(X11KeyboardMap, EveryCarbonCodeHasAKeyOnTheDisplayKeyboard) {
  const KeyboardMap map(qtConnection());
  // The standard PC layout gives the F13 … F20 positions launcher and media
  // symbols (XF86Tools, XF86Launch5 …), not F13 … F20.
  const QList<quint32> beyondThePcLayout{105, 107, 113, 106, 64, 79, 80, 90};
  for (quint32 code : keys::mappedCarbonKeyCodes()) {
    if (beyondThePcLayout.contains(code)) continue;
    const auto keycode = map.keycodeForCarbon(code);
    ASSERT_TRUE(keycode.has_value()) << code;
    EXPECT_EQ(map.carbonForKeycode(*keycode), code) << code;
    EXPECT_FALSE(map.isModifierKey(*keycode) && code != 71) << code;  // only Num Lock is a modifier
  }
  EXPECT_FALSE(map.keycodeForCarbon(10).has_value());
}

TEST(X11HotkeyRegistrar, OnePressAndOneReleasePerStroke) {
  X11HotkeyRegistrar registrar;
  ASSERT_TRUE(registrar.isAvailable());
  Recorder rec(registrar);
  // 49 is Space and 2048 is Alt in Carbon terms.
  const auto handle = registrar.registerHotkey(49, 2048, kId);
  ASSERT_TRUE(handle.has_value());

  test::OtherXClient x;
  // NumLock is part of the modifier state X compares with a grab, so a hotkey grabbed for bare Alt
  // alone would fail in the second round.
  for (bool numLock : {false, true}) {
    x.setNumLock(numLock);
    rec.events.clear();
    ASSERT_TRUE(xdotool({"key", "alt+space"}));
    EXPECT_TRUE(test::waitUntil([&] { return rec.events.size() >= 2; })) << numLock;
    // Two events have already come; the extra time lets a duplicate show itself.
    test::spinFor(150ms);
    EXPECT_EQ(rec.events, QStringList({"1:press", "1:release"})) << "NumLock " << numLock;
  }
  x.setNumLock(false);

  // Space without Alt, and Alt with another key, are not the hotkey.
  rec.events.clear();
  // Control+Alt+Space contains the hotkey's modifiers plus one more, and must not count as a
  // match.
  ASSERT_TRUE(xdotool({"key", "space", "alt+b", "ctrl+alt+space"}));
  test::spinFor(300ms);
  EXPECT_TRUE(rec.events.isEmpty()) << rec.events.join(',').toStdString();

  registrar.unregisterHotkey(*handle);
  ASSERT_TRUE(xdotool({"key", "alt+space"}));
  test::spinFor(300ms);
  EXPECT_TRUE(rec.events.isEmpty());
}

// The 1.2 seconds of holding leave time for auto-repeat, which X delivers as further key events.
// The registrar must fold these into one stroke and still recognise its end after Alt is gone.
TEST(X11HotkeyRegistrar, HeldKeyAutoRepeatGivesOnePressAndOneRelease) {
  X11HotkeyRegistrar registrar;
  Recorder rec(registrar);
  ASSERT_TRUE(registrar.registerHotkey(49, 2048, kId).has_value());
  // Let go of Alt first: the key's release then carries no modifier.
  ASSERT_TRUE(xdotool({"keydown", "alt", "keydown", "space", "sleep", "1.2", "keyup", "alt", "keyup", "space"}));
  EXPECT_TRUE(test::waitUntil([&] { return rec.events.size() >= 2; }));
  test::spinFor(200ms);
  EXPECT_EQ(rec.events, QStringList({"1:press", "1:release"}));
}

TEST(X11HotkeyRegistrar, CombinationHeldByAnotherClientIsRefused) {
  X11HotkeyRegistrar registrar;
  {
    test::OtherXClient other;
    ASSERT_TRUE(other.grab(40, 6144));  // Control+Alt+K
    EXPECT_FALSE(registrar.registerHotkey(40, 6144, kId).has_value());
    // Only the exact combination is taken.
    const auto shifted = registrar.registerHotkey(40, 6656, kId);
    // 6656 is 6144 + 512, the same keys with Shift added.
    EXPECT_TRUE(shifted.has_value());
    if (shifted) registrar.unregisterHotkey(*shifted);
  }
  // The other client is gone, and with it its grab; the refused attempt left nothing behind.
  test::OtherXClient probe;
  const auto handle = registrar.registerHotkey(40, 6144, kId);
  ASSERT_TRUE(handle.has_value());
  // The probe is refused while the registrar holds the combination. It succeeds after
  // unregistering only if all four lock variants were released, because grab() fails when any one
  // is taken.
  EXPECT_FALSE(probe.grab(40, 6144));
  registrar.unregisterHotkey(*handle);
  EXPECT_TRUE(probe.grab(40, 6144));
}

TEST(X11HotkeyRegistrar, SecondRegistrationOfTheSameCombinationFailsAndKeepsTheFirst) {
  X11HotkeyRegistrar registrar;
  Recorder rec(registrar);
  const auto first = registrar.registerHotkey(49, 2048, kId);
  ASSERT_TRUE(first.has_value());
  // The combination alone decides, so a different identity does not help. The stroke below must
  // still be reported with id 1.
  EXPECT_FALSE(registrar.registerHotkey(49, 2048, HotkeyIdentity{0x47736D54, 2}).has_value());
  ASSERT_TRUE(xdotool({"key", "alt+space"}));
  EXPECT_TRUE(test::waitUntil([&] { return rec.events.size() >= 2; }));
  EXPECT_EQ(rec.events, QStringList({"1:press", "1:release"}));
  // A key that the keyboard lacks cannot be registered.
  EXPECT_FALSE(registrar.registerHotkey(10, 2048, kId).has_value());
  EXPECT_FALSE(registrar.registerHotkey(keys::kModifierOnlyKeyCode, 2048, kId).has_value());
}

namespace {

// Renders an event as type, key code and flags in hex, with "-" when there is no key code. The
// shift by 16 brings the modifier bits down: option, 0x80000, becomes 8.
QString describe(const KeyEvent& e) {
  const char* type = e.type == KeyEventType::KeyDown ? "down" : e.type == KeyEventType::KeyUp ? "up" : "flags";
  return QStringLiteral("%1 %2 %3")
      .arg(type)
      .arg(e.keyCode ? QString::number(*e.keyCode) : QStringLiteral("-"))
      .arg(e.modifierFlags >> 16, 0, 16);
}

}  // namespace

TEST(GlobalKeyMonitor, SeesKeysAndModifierChangesOfTheWholeDisplay) {
  QStringList seen;
  GlobalKeyMonitor monitor(kKeyDownMask | kKeyUpMask | kFlagsChangedMask,
                           [&](const KeyEvent& e) { seen.append(describe(e)); });
  ASSERT_TRUE(monitor.isActive());
  ASSERT_TRUE(xdotool({"keydown", "alt", "key", "k", "keydown", "shift", "keyup", "alt", "keyup", "shift"}));
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 6; }));
  test::spinFor(150ms);
  // Alt is option (bit 19 → 8), Shift is bit 17 (→ 2); the flags are those after each change.
  EXPECT_EQ(seen, QStringList({"flags - 8", "down 40 8", "up 40 8", "flags - a", "flags - 2", "flags - 0"}));
}

TEST(GlobalKeyMonitor, MaskFiltersAndAModifierHeldBeforeInstallingReportsItsRelease) {
  // Control goes down before the monitor exists, so the monitor has to learn the held state from
  // the server instead of from an event.
  ASSERT_TRUE(xdotool({"keydown", "ctrl"}));
  test::spinFor(100ms);
  QStringList seen;
  auto monitor = std::make_unique<GlobalKeyMonitor>(kKeyUpMask | kFlagsChangedMask,
                                                    [&](const KeyEvent& e) { seen.append(describe(e)); });
  ASSERT_TRUE(xdotool({"key", "j", "keyup", "ctrl"}));
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 2; }));
  test::spinFor(150ms);
  // The press of J is filtered out by the mask. Its release carries 4, which is control, bit 18.
  EXPECT_EQ(seen, QStringList({"up 38 4", "flags - 0"}));

  // A handler may remove its own monitor; the other one keeps seeing keys.
  QStringList other;
  GlobalKeyMonitor second(kKeyDownMask, [&](const KeyEvent& e) { other.append(describe(e)); });
  GlobalKeyMonitor* raw = monitor.release();
  // raw points to the first monitor, so one monitor is deleted while another's handler is running.
  // It is then null, and the second key's delete does nothing.
  GlobalKeyMonitor selfRemoving(kKeyDownMask, [&](const KeyEvent&) { delete raw; raw = nullptr; });
  ASSERT_TRUE(xdotool({"key", "a", "key", "s"}));
  ASSERT_TRUE(test::waitUntil([&] { return other.size() >= 2; }));
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(other, QStringList({"down 0 0", "down 1 0"}));
}

// Between two lookups (two release watches) the process reads none of the
// session's keys: the raw events are selected only while a monitor exists.
TEST(GlobalKeyMonitor, NoKeyReachesTheProcessWhileNoMonitorExists) {
  test::OtherXClient keyboard;
  QStringList seen;
  const auto record = [&](const KeyEvent& e) { seen.append(describe(e)); };
  auto watch = std::make_unique<GlobalKeyMonitor>(kKeyDownMask | kKeyUpMask, record);
  ASSERT_TRUE(watch->isActive());
  ASSERT_TRUE(keyboard.tap({40}));
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 2; }));
  watch.reset();

  const quint64 before = GlobalKeyMonitor::rawKeyEventsRead();
  // Twenty characters typed with no monitor installed.
  const QList<quint32> typed{17, 4, 14, 45, 17, 16, 49, 8, 4, 0, 15, 0, 8, 17, 14, 15, 1, 49, 31, 45};
  ASSERT_EQ(typed.size(), 20);
  ASSERT_TRUE(keyboard.tap(typed));
  // The next watch sees its own key; everything before it was read by the time it arrives.
  seen.clear();
  watch = std::make_unique<GlobalKeyMonitor>(kKeyDownMask | kKeyUpMask, record);
  ASSERT_TRUE(keyboard.tap({38}));
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen, QStringList({"down 38 0", "up 38 0"}));
  EXPECT_EQ(GlobalKeyMonitor::rawKeyEventsRead() - before, 2u) << "keys typed between watches were read";
}

namespace {

class KeyWidget : public QWidget {
 public:
  QStringList received;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // Modifier keys produce no text and are left out, so Shift does not appear in received.
    if (!e->text().isEmpty()) received.append(e->text());
  }
};

}  // namespace

TEST(LocalEventMonitor, SeesEachKeyOfThisApplicationOnceAndCanSwallowIt) {
  KeyWidget widget;
  widget.setFocusPolicy(Qt::StrongFocus);
  widget.resize(200, 100);
  widget.show();
  widget.activateWindow();
  widget.setFocus();
  // xdotool's keys go to the focused window, so sending them before the widget is active would
  // lose them.
  ASSERT_TRUE(test::waitUntil([&] { return widget.isActiveWindow(); }));

  QStringList seen;
  LocalEventMonitor monitor(kKeyDownMask | kFlagsChangedMask, [&](const KeyEvent& e) {
    seen.append(describe(e));
    // Returning false keeps the event from the widget. The monitor itself has already recorded it,
    // which is why K is in seen but not in received.
    return !(e.type == KeyEventType::KeyDown && e.keyCode == 40u);  // swallow K
  });
  ASSERT_TRUE(xdotool({"key", "j", "k", "shift+l"}));
  ASSERT_TRUE(test::waitUntil([&] { return widget.received.size() >= 2; }));
  test::spinFor(150ms);
  EXPECT_EQ(widget.received, QStringList({"j", "L"}));
  // xdotool repeats the Shift release; Qt reports it once.
  ASSERT_GE(seen.size(), 5);
  // The 2 on "down 37 2" is Shift, held while L goes down. Only the first five entries are
  // compared, so later repeats do not matter.
  EXPECT_EQ(seen.mid(0, 5), QStringList({"down 38 0", "down 40 0", "flags - 2", "down 37 2", "flags - 0"}));
}

TEST(X11HotkeyRegistrar, WaylandSessionRefusesEveryRegistration) {
  const QByteArray old = qgetenv("XDG_SESSION_TYPE");
  qputenv("XDG_SESSION_TYPE", "wayland");
  X11HotkeyRegistrar registrar;
  // The variable is restored before the checks, so the registrar must have read the session type
  // in its constructor and kept the answer.
  qputenv("XDG_SESSION_TYPE", old);
  EXPECT_FALSE(registrar.isAvailable());
  EXPECT_FALSE(registrar.registerHotkey(49, 2048, kId).has_value());
  // Nothing was grabbed: another client can still take the combination.
  test::OtherXClient other;
  EXPECT_TRUE(other.grab(49, 2048));
}

// How a word lookup watches for the release: a monitor installed at the press,
// while the registrar's grab is active and both keys are down.
TEST(GlobalKeyMonitor, InstalledAtAHotkeyPressSeesTheReleaseDuringTheGrab) {
  X11HotkeyRegistrar registrar;
  ASSERT_TRUE(registrar.registerHotkey(49, 2048, kId).has_value());
  QStringList seen;
  // Declared after seen and registrar, so the monitor is destroyed before the list its handler
  // appends to.
  std::unique_ptr<GlobalKeyMonitor> watch;
  QObject::connect(&registrar, &HotkeyRegistrar::hotkeyEvent, [&](HotkeyIdentity, HotkeyEventKind kind) {
    if (kind != HotkeyEventKind::Pressed) return;
    watch = std::make_unique<GlobalKeyMonitor>(kKeyUpMask | kFlagsChangedMask,
                                               [&](const KeyEvent& e) { seen.append(describe(e)); });
  });
  // xdotool runs while this loop waits: the press is handled after it returns.
  ASSERT_TRUE(xdotool({"keydown", "alt", "keydown", "space"}));
  // The keys are released only once the monitor exists; otherwise the release could pass before
  // anyone was watching.
  ASSERT_TRUE(test::waitUntil([&] { return watch != nullptr; }));
  ASSERT_TRUE(xdotool({"keyup", "space", "keyup", "alt"}));
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 2; }));
  test::spinFor(150ms);
  // Space comes up while Alt is still held, hence the 8; releasing Alt then clears the flags.
  EXPECT_EQ(seen, QStringList({"up 49 8", "flags - 0"}));
}
