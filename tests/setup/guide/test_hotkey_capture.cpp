// The hotkey step's capture with real key presses: the guide's window on the
// test display, keys typed into it with xdotool.
#include <QApplication>
#include <gtest/gtest.h>

#include "GuideTestEnv.h"
#include "XTestSupport.h"
#include "setup/OnboardingHotkeyCaptureCoordinator.h"

using namespace gm;
using namespace gm::test;
using namespace std::chrono_literals;

namespace {

struct CaptureFixture {
  GuideTestEnv env;
  OnboardingGuideView guide{env.services()};

  CaptureFixture() {
    guide.show();
    guide.goForward();
    guide.goForward();
  }
  OnboardingHotkeyCaptureCoordinator& coordinator() { return guide.captureCoordinator(); }
  void startCapture() {
    auto* change = named<QPushButton>(guide.stepContent(), "Change Hotkey…");
    ASSERT_NE(change, nullptr);
    change->click();
    ASSERT_TRUE(coordinator().isCapturing());
    // The window takes the keyboard: raised, activated, focused.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == guide.window(); }, 3s));
    spinFor(50ms);
    ASSERT_NE(named(guide.stepContent(), "Press a modifier combo…"), nullptr);
  }
  void type(const QString& keys) { ASSERT_TRUE(xdotool({"key", "--clearmodifiers", keys})); }
  bool waitForCaptureEnd() { return waitUntil([&] { return !coordinator().isCapturing(); }, 3s); }
  QString shownHotkey() {
    spinFor(30ms);
    auto* keycaps = guide.stepContent()->findChild<QWidget*>("keycaps");
    return keycaps ? keycaps->accessibleName() : QString();
  }
  std::optional<QString> shown(const char* objectName) {
    spinFor(30ms);
    auto* l = guide.stepContent()->findChild<QLabel*>(objectName);
    return l ? std::optional(l->text()) : std::nullopt;
  }
};

}  // namespace

TEST(OnboardingHotkeyCapture, BareKeysAreRefusedEscapeCancelsAndAComboIsRegistered) {
  CaptureFixture f;
  EXPECT_EQ(f.shownHotkey(), "Ctrl+Alt+Space");

  // A bare key: refused with the explanation; Return does not reach the default button.
  for (const auto& [key, name] : {std::pair{"a", "A"}, std::pair{"Return", "↩"}}) {
    f.startCapture();
    f.type(key);
    ASSERT_TRUE(f.waitForCaptureEnd()) << key;
    EXPECT_EQ(f.shown("validationMessage"), OnboardingHotkeyCaptureCoordinator::bareKeyMessage(name)) << key;
    EXPECT_EQ(f.guide.currentStep(), 2) << key;
    EXPECT_EQ(f.env.hotkeys.currentKeyCode(), 49u);
  }
  EXPECT_EQ(f.shown("validationMessage"),
            "\u201C\u21a9\u201D by itself would stop that key from typing normally. Use a modifier combo like "
            "Alt+\u21a9, Ctrl+\u21a9, or the default Ctrl+Alt+Space.");

  // A modifier alone is not a key press: the capture keeps waiting. Escape, even
  // with Alt, cancels and changes nothing.
  f.startCapture();
  EXPECT_FALSE(f.coordinator().validationMessage());  // a new capture clears it
  ASSERT_TRUE(xdotool({"keydown", "alt", "sleep", "0.2", "keyup", "alt"}));
  spinFor(200ms);
  EXPECT_TRUE(f.coordinator().isCapturing());
  f.type("alt+Escape");
  ASSERT_TRUE(f.waitForCaptureEnd());
  EXPECT_FALSE(f.shown("validationMessage"));
  EXPECT_EQ(f.env.hotkeys.currentKeyCode(), 49u);
  f.startCapture();
  f.type("Escape");
  ASSERT_TRUE(f.waitForCaptureEnd());
  EXPECT_EQ(f.env.hotkeys.currentKeyCode(), 49u);
  EXPECT_EQ(f.guide.currentStep(), 2);

  // Alt+K becomes the hotkey, registered and stored; the message goes.
  f.startCapture();
  f.type("alt+k");
  ASSERT_TRUE(f.waitForCaptureEnd());
  EXPECT_EQ(f.env.hotkeys.currentKeyCode(), 40u);
  EXPECT_EQ(f.env.hotkeys.currentModifiers(), 2048u);
  EXPECT_EQ(f.env.defaults.integerForKey("customHotkeyKeyCode"), 40);
  EXPECT_EQ(f.env.defaults.integerForKey("customHotkeyModifiers"), 2048);
  EXPECT_TRUE(f.env.hotkeys.hasRegisteredHotkey());
  EXPECT_EQ(f.shownHotkey(), "Alt+K");
  EXPECT_FALSE(f.shown("validationMessage"));
  EXPECT_FALSE(f.coordinator().hasMonitor());

  // Shift+A is accepted too: no conflict check here.
  f.startCapture();
  f.type("shift+a");
  ASSERT_TRUE(f.waitForCaptureEnd());
  EXPECT_EQ(f.shownHotkey(), "Shift+A");

  // The arrows have codes: Control+Alt+Left is a key combination like any other.
  f.startCapture();
  f.type("ctrl+alt+Left");
  ASSERT_TRUE(f.waitForCaptureEnd());
  EXPECT_EQ(f.env.hotkeys.currentKeyCode(), 123u);
  EXPECT_EQ(f.env.hotkeys.currentModifiers(), 6144u);
}

TEST(OnboardingHotkeyCapture, AKeyWithoutACodeIsRefusedByNameOrByTheManager) {
  CaptureFixture f;
  // Insert has no Carbon code. Alone it is a bare key, named as the keyboard names it.
  f.startCapture();
  f.type("Insert");
  ASSERT_TRUE(f.waitForCaptureEnd());
  EXPECT_EQ(f.shown("validationMessage"), OnboardingHotkeyCaptureCoordinator::bareKeyMessage("Ins"));
  EXPECT_EQ(f.env.hotkeys.currentKeyCode(), 49u);

  // With a modifier it goes to the manager, which cannot register it: the
  // previous hotkey stays and the refusal is shown in red.
  f.startCapture();
  f.type("ctrl+Insert");
  ASSERT_TRUE(f.waitForCaptureEnd());
  EXPECT_FALSE(f.shown("validationMessage"));
  EXPECT_EQ(f.shown("registrationError"), HotkeyManager::kPreviousRemainsActiveError);
  EXPECT_EQ(f.env.hotkeys.currentKeyCode(), 49u);
  EXPECT_EQ(f.env.hotkeys.currentModifiers(), 6144u);
  EXPECT_TRUE(f.env.hotkeys.hasRegisteredHotkey());
  EXPECT_EQ(f.shownHotkey(), "Ctrl+Alt+Space");
}

TEST(OnboardingHotkeyCapture, ARegistrationErrorIsShownInRedAndTheHotkeyKept) {
  CaptureFixture f;
  // Another client holds Control+Alt+J, so its key presses never reach us: hand the
  // combination to the manager as an accepted capture does.
  OtherXClient other;
  ASSERT_TRUE(other.grab(38, 4096 | 2048));
  EXPECT_FALSE(f.env.hotkeys.updateHotkey(38, 4096 | 2048));
  EXPECT_EQ(f.shown("registrationError"), HotkeyManager::kPreviousRemainsActiveError);
  EXPECT_EQ(f.shownHotkey(), "Ctrl+Alt+Space");
  // The next accepted combination clears it.
  f.startCapture();
  f.type("alt+k");
  ASSERT_TRUE(f.waitForCaptureEnd());
  EXPECT_FALSE(f.shown("registrationError"));
  EXPECT_EQ(f.shownHotkey(), "Alt+K");
}
