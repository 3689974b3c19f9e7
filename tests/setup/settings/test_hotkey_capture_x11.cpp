// The settings capture with real keys from the headless display's keyboard
// (xdotool): the window brings itself forward so the keys reach it, and the
// modifier state comes from X, Caps Lock included.
#include <QGuiApplication>
#include <QLineEdit>
#include <xcb/xcb.h>

#include "SettingsFixture.h"
#include "XTestSupport.h"

using namespace gm;
using namespace std::chrono_literals;
using test::xdotool;

namespace {

class SettingsX11 : public test::SettingsFixture {
 protected:
  QLineEdit other;  // another window of the application, in front before each capture

  void SetUp() override {
    SettingsFixture::SetUp();
    make(true, true);
    other.resize(200, 40);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  }
  void TearDown() override {
    xdotool({"keyup", "alt", "super", "ctrl", "shift"});
    SettingsFixture::TearDown();
  }

  void focusOther() {
    other.activateWindow();
    other.setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow(); }, 3000ms));
  }
  void startFromTheButton() {
    focusOther();
    ASSERT_NE(button("Change\u2026"), nullptr);
    button("Change\u2026")->click();
    ASSERT_TRUE(test::waitUntil([&] { return view->isActiveWindow(); }, 3000ms)) << "the window did not come forward";
  }
  bool waitForHotkey(std::pair<quint32, quint32> expected) {
    return test::waitUntil([&] { return inForce() == expected; }, 3000ms);
  }
};

// The server's Lock state, as the pointer query reports it.
bool capsLockOn() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
  const bool on = r && (r->mask & XCB_MOD_MASK_LOCK);
  std::free(r);
  return on;
}

}  // namespace

TEST_F(SettingsX11, KeysFromTheKeyboardReachTheCapturingWindow) {
  struct Case {
    const char* name;
    QStringList keys;
    std::pair<quint32, quint32> hotkey;
  };
  const Case cases[] = {
      {"Control+Alt+K", {"key", "ctrl+alt+k"}, {40, 6144}},
      {"Alt alone", {"keydown", "alt", "keyup", "alt"}, {0xFFFFFFFF, 2048}},
      {"Alt+Super, Super let go first", {"keydown", "alt", "keydown", "super", "keyup", "super", "keyup", "alt"},
       {0xFFFFFFFF, 2048}},
      {"Escape", {"key", "Escape"}, {37, 6144}},
      // The arrows and the keys beside them are read from the keyboard with their codes.
      {"Control+Alt+Left", {"key", "ctrl+alt+Left"}, {123, 6144}},
      {"Control+Alt+Page Down", {"key", "ctrl+alt+Next"}, {121, 6144}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(manager->updateHotkey(37, 6144));
    settle();
    startFromTheButton();
    ASSERT_TRUE(xdotool(c.keys));
    EXPECT_TRUE(waitForHotkey(c.hotkey)) << inForce().first << " " << inForce().second;
    test::spinFor(200ms);  // xdotool repeats modifier releases: they change nothing
    EXPECT_EQ(inForce(), c.hotkey);
    EXPECT_TRUE(test::waitUntil([&] { return !view->captureCoordinator().isCapturing(); }, 3000ms));
    EXPECT_FALSE(view->captureCoordinator().isCapturing());
    settle();
  }
  EXPECT_EQ(other.text(), QString());
}

TEST_F(SettingsX11, CapsLockStartsNoCandidateAndDoesNotColourOne) {
  ASSERT_FALSE(capsLockOn());
  startFromTheButton();
  ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));
  test::spinFor(300ms);
  EXPECT_TRUE(capsLockOn());
  EXPECT_TRUE(view->captureCoordinator().isCapturing());
  EXPECT_EQ(inForce(), std::make_pair(37u, 6144u));
  // With Caps Lock on, Alt alone is still Alt alone.
  ASSERT_TRUE(xdotool({"keydown", "alt", "keyup", "alt"}));
  EXPECT_TRUE(waitForHotkey({0xFFFFFFFF, 2048}));
  ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));
  EXPECT_TRUE(test::waitUntil([] { return !capsLockOn(); }, 3000ms));
}

TEST_F(SettingsX11, TypingDuringACaptureTypesNothing) {
  startFromTheButton();
  // The field of the other window is focused there, but the capturing window has the keyboard.
  ASSERT_TRUE(xdotool({"type", "b"}));
  ASSERT_TRUE(test::waitUntil([&] { return !view->captureCoordinator().isCapturing(); }, 3000ms));
  EXPECT_TRUE(view->captureCoordinator().validationMessage().has_value());
  focusOther();
  ASSERT_TRUE(xdotool({"type", "c"}));
  ASSERT_TRUE(test::waitUntil([&] { return other.text() == QStringLiteral("c"); }, 3000ms)) << other.text().toStdString();
}
