// The settings capture driven by key events delivered to a real window through
// Qt (QTest), read by the application's own local key monitor.
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "TestEnv.h"
#include "lookup/HotkeyManager.h"
#include "lookup/hotkey/FakeHotkeyPlatform.h"
#include "platform/core/UserDefaults.h"
#include "setup/HotkeyCaptureCoordinator.h"

using namespace gm;

namespace {

// Key code of a hotkey made of modifiers alone; the second number then says which, so
// {kModifierOnly, 2048} is Alt by itself.
constexpr quint32 kModifierOnly = 0xFFFFFFFFu;

struct Key {
  bool down;
  Qt::Key key;
  // Leaves out the key itself on its press and includes it on its release: pressing Alt after
  // Control carries ctrl, letting Alt go again carries ctrlAlt.
  Qt::KeyboardModifiers heldBefore;
};

Key down(Qt::Key k, Qt::KeyboardModifiers held = {}) { return {true, k, held}; }
Key up(Qt::Key k, Qt::KeyboardModifiers held = {}) { return {false, k, held}; }

// Runs the coordinator against a real HotkeyManager on a fake registrar, with a focused text field
// in the window to show whether a key slipped past the capture.
class Capture : public ::testing::Test {
 protected:
  test::ScopedHome home;
  test::FakeHotkeyRegistrar registrar;
  test::FakeKeyEventMonitors managerMonitors;
  std::unique_ptr<HotkeyManager> manager;
  std::unique_ptr<HotkeyCaptureCoordinator> coordinator;
  int activations = 0;
  QWidget window;
  QLineEdit* field = nullptr;

  void SetUp() override {
    manager = std::make_unique<HotkeyManager>(UserDefaults::standard(), registrar, managerMonitors);
    // Ctrl+Alt+L is in force, so Ctrl+Alt+Space and the others are changes.
    ASSERT_TRUE(manager->updateHotkey(37, 6144));
    // The coordinator gets the same registrar as the manager, so test registrations and real ones
    // land in one attempts list and can be counted together.
    coordinator = std::make_unique<HotkeyCaptureCoordinator>(HotkeyCaptureCoordinator::Services{
        manager.get(), &KeyEventMonitors::system(), &registrar, [this] { ++activations; }});
    auto* layout = new QVBoxLayout(&window);
    field = new QLineEdit;
    // The layout hands the field to the window as a child, and the window deletes it.
    layout->addWidget(field);
    window.resize(300, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Without focus the field would stay empty even if keys got through, and the checks on its
    // text would prove nothing.
    field->setFocus();
  }

  // Keys are sent to the window rather than to the field, so whatever the capture does not swallow
  // goes on to the focused widget as usual.
  void play(const QList<Key>& keys) {
    for (const Key& k : keys) test::keyEvent(window.windowHandle(), k.down, k.key, k.heldBefore);
  }
  std::pair<quint32, quint32> inForce() const { return {manager->currentKeyCode(), manager->currentModifiers()}; }
  // The manager's registrations of its own hotkey that are active now.
  int activeRegistrations() const {
    // Counts by identity, which leaves out registrations made under another one.
    int n = 0;
    for (const auto& r : registrar.active) n += r.identity == HotkeyManager::hotKeyID;
    return n;
  }
};

}  // namespace

// Each row starts a new capture with Ctrl+Alt+L in force, so a row expecting {37, 6144} says that
// its keys changed nothing.
TEST_F(Capture, CasesOfThePartFromRealKeyEvents) {
  const Qt::KeyboardModifiers alt = Qt::AltModifier, altMeta = Qt::AltModifier | Qt::MetaModifier;
  const QString refusedA = QStringLiteral(
      "\u201CA\u201D by itself would stop that key from typing normally. Use a modifier combo like Alt+A, Ctrl+A, "
      "or the default Ctrl+Alt+Space.");
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
  // A row that stops after its hotkey also asserts that there is no message, no pending conflict
  // and no capture still running.
  struct Case {
    const char* name;
    QList<Key> keys;
    std::pair<quint32, quint32> hotkey;  // in force afterwards
    std::optional<QString> message;
    // A candidate that waits for a decision while the old hotkey stays: Alt+Space gives pending
    // {49, 2048} with {37, 6144} still in force.
    std::optional<std::pair<quint32, quint32>> pending;
    int pendingReasons = 0;
    // True only where no key of the row ended the capture: Caps Lock, and the key without a code
    // pressed under held modifiers.
    bool stillCapturing = false;
  };
  // Modifier values add up: Control 4096 and Alt 2048 make 6144, while Shift is 512 and Super 256.
  // A key with a code ends the capture on its press, so several rows have no releases, and where
  // releases follow they must not count as a modifier-only candidate. With modifiers alone the
  // last one released wins: Alt+Super gives 2048 if Super goes first and 256 if Alt does.
  const Case cases[] = {
      {"Control+Alt+Space is accepted and registered",
       {down(Qt::Key_Control), down(Qt::Key_Alt, ctrl), down(Qt::Key_Space, ctrlAlt), up(Qt::Key_Space, ctrlAlt),
        up(Qt::Key_Alt, ctrlAlt), up(Qt::Key_Control, ctrl)},
       {49, 6144}},
      // The desktop's window menu or launcher.
      {"Alt+Space reaches the alert",
       {down(Qt::Key_Alt), down(Qt::Key_Space, alt), up(Qt::Key_Space, alt), up(Qt::Key_Alt, alt)},
       {37, 6144}, std::nullopt, std::pair<quint32, quint32>{49, 2048}, 1},
      {"Control+Alt+K", {down(Qt::Key_Control), down(Qt::Key_Alt, Qt::ControlModifier),
                         down(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier)},
       {40, 6144}},
      {"A alone is refused", {down(Qt::Key_A), up(Qt::Key_A)}, {37, 6144}, refusedA},
      {"Shift+A is not a bare key", {down(Qt::Key_Shift), down(Qt::Key_A, Qt::ShiftModifier)}, {0, 512}},
      {"Escape cancels", {down(Qt::Key_Escape)}, {37, 6144}},
      {"Escape with modifiers cancels",
       {down(Qt::Key_Shift), down(Qt::Key_Control, Qt::ShiftModifier),
        down(Qt::Key_Escape, Qt::ShiftModifier | Qt::ControlModifier)},
       {37, 6144}},
      {"Alt pressed and released alone", {down(Qt::Key_Alt), up(Qt::Key_Alt, alt)}, {kModifierOnly, 2048}},
      {"Alt+Super, Super let go first, is Alt",
       {down(Qt::Key_Alt), down(Qt::Key_Super_L, alt), up(Qt::Key_Super_L, altMeta), up(Qt::Key_Alt, alt)},
       {kModifierOnly, 2048}},
      {"Alt+Super, Alt let go first, is Super",
       {down(Qt::Key_Alt), down(Qt::Key_Super_L, alt), up(Qt::Key_Alt, altMeta),
        up(Qt::Key_Super_L, Qt::MetaModifier)},
       {kModifierOnly, 256}},
      {"F5 alone reaches the alert", {down(Qt::Key_F5)}, {37, 6144}, std::nullopt, std::pair<quint32, quint32>{96, 0},
       1},
      {"A well-known shortcut reaches the alert", {down(Qt::Key_Control), down(Qt::Key_Q, Qt::ControlModifier)},
       {37, 6144}, std::nullopt, std::pair<quint32, quint32>{12, 4096}, 1},
      {"Caps Lock starts no candidate", {down(Qt::Key_CapsLock), up(Qt::Key_CapsLock)}, {37, 6144}, std::nullopt,
       std::nullopt, 0, true},
      // The keys around the main block have codes: they end the capture as keys.
      {"Control+Alt+Left is the arrow, not Control",
       {down(Qt::Key_Control), down(Qt::Key_Alt, ctrl), down(Qt::Key_Left, ctrlAlt), up(Qt::Key_Left, ctrlAlt),
        up(Qt::Key_Alt, ctrlAlt), up(Qt::Key_Control, ctrl)},
       {123, 6144}},
      {"Control+Alt+Forward Delete", {down(Qt::Key_Control), down(Qt::Key_Alt, ctrl), down(Qt::Key_Delete, ctrlAlt)},
       {117, 6144}},
      {"Super+F13", {down(Qt::Key_Super_L), down(Qt::Key_F13, Qt::MetaModifier)}, {105, 256}},
      {"Home alone reaches the alert", {down(Qt::Key_Home)}, {37, 6144}, std::nullopt,
       std::pair<quint32, quint32>{115, 0}, 1},
      // A key without a code is swallowed; the modifiers held with it capture nothing.
      {"Control+Alt+Insert leaves no modifier-only candidate",
       {down(Qt::Key_Control), down(Qt::Key_Alt, ctrl), down(Qt::Key_Insert, ctrlAlt), up(Qt::Key_Insert, ctrlAlt),
        up(Qt::Key_Alt, ctrlAlt), up(Qt::Key_Control, ctrl)},
       {37, 6144}, std::nullopt, std::nullopt, 0, true},
      {"after it, Alt alone is a candidate again",
       {down(Qt::Key_Control), down(Qt::Key_Insert, ctrl), up(Qt::Key_Control, ctrl), down(Qt::Key_Alt),
        up(Qt::Key_Alt, alt)},
       {kModifierOnly, 2048}},
      {"a key without a code pressed alone spoils nothing", {down(Qt::Key_Insert), down(Qt::Key_Alt), up(Qt::Key_Alt, alt)},
       {kModifierOnly, 2048}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(manager->updateHotkey(37, 6144));
    // startCapture() keeps an earlier conflict, so without this the {49, 2048} left by the
    // Alt+Space row would fail the Control+Alt+K row after it. Messages need no such reset, as
    // startCapture() drops them.
    coordinator->clearPendingConflict();
    // The counter runs on through all rows, so each one compares with its own starting value.
    const int before = activations;
    coordinator->startCapture();
    EXPECT_EQ(activations, before + 1);
    play(c.keys);
    EXPECT_EQ(inForce(), c.hotkey);
    EXPECT_EQ(coordinator->validationMessage(), c.message);
    // Fatal, because the block below dereferences the pending conflict whenever the row expects
    // one.
    ASSERT_EQ(coordinator->pendingConflict().has_value(), c.pending.has_value());
    if (c.pending) {
      EXPECT_EQ(std::make_pair(coordinator->pendingConflict()->keyCode, coordinator->pendingConflict()->modifiers),
                *c.pending);
      EXPECT_EQ(coordinator->pendingConflict()->conflict.reasons.size(), c.pendingReasons);
    }
    EXPECT_EQ(coordinator->isCapturing(), c.stillCapturing);
    // The key monitors must last exactly as long as the capture, since they are what keeps keys
    // from the rest of the window.
    EXPECT_EQ(coordinator->hasMonitors(), c.stillCapturing);
    // Exactly one of the manager's registrations stays, or its modifier watch.
    EXPECT_EQ(activeRegistrations() + int(manager->hasModifierOnlyMonitors()), 1);
    EXPECT_EQ(field->text(), QString()) << "a key reached the text field";
    // Ends the rows that are still capturing, so that their monitors and held modifiers don't
    // carry over into the next one.
    coordinator->stopCapture();
  }
}

TEST_F(Capture, ARefusalStaysUntilTheNextCaptureAndNothingIsChecked) {
  coordinator->startCapture();
  // Taken after startCapture(), so that only registrations caused by the key press would show up
  // as a difference.
  const int attempts = registrar.attempts.size();
  play({down(Qt::Key_Space)});
  ASSERT_TRUE(coordinator->validationMessage().has_value());
  EXPECT_TRUE(coordinator->validationMessage()->startsWith(QStringLiteral("\u201CSpace\u201D by itself")));
  // Neither the conflict check's test registration nor the manager saw it.
  EXPECT_EQ(registrar.attempts.size(), attempts);
  // Stopping keeps the message so it can still be read; only the next startCapture() clears it.
  coordinator->stopCapture();
  EXPECT_TRUE(coordinator->validationMessage().has_value());
  coordinator->startCapture();
  EXPECT_FALSE(coordinator->validationMessage().has_value());
}

TEST_F(Capture, AConflictWaitsForTheDecisionAndTheCheckSeesTheHotkeyInForce) {
  // The registrar now refuses this pair, so the conflict has to come from a test registration. The
  // single expected reason shows that no other check objected to Ctrl+K.
  registrar.taken.insert({40, 4096});  // Ctrl+K is held by another program
  coordinator->startCapture();
  play({down(Qt::Key_Control), down(Qt::Key_K, Qt::ControlModifier)});
  ASSERT_TRUE(coordinator->pendingConflict().has_value());
  EXPECT_EQ(coordinator->pendingConflict()->conflict.reasons, QStringList{HotkeyConflictChecker::kRefusedReason});
  EXPECT_EQ(inForce(), std::make_pair(37u, 6144u));
  // "Choose Different".
  coordinator->clearPendingConflict();
  EXPECT_FALSE(coordinator->pendingConflict().has_value());
  EXPECT_EQ(inForce(), std::make_pair(37u, 6144u));

  // "Use Anyway" on F5: registered through the manager, pending and message cleared.
  coordinator->startCapture();
  play({down(Qt::Key_F5)});
  ASSERT_TRUE(coordinator->pendingConflict().has_value());
  // Applying skips the conflict check: F5 alone is what raised the conflict, and {96, 0} still
  // goes into force.
  coordinator->applyPendingConflict();
  EXPECT_EQ(inForce(), std::make_pair(96u, 0u));
  EXPECT_FALSE(coordinator->pendingConflict().has_value());
  // Nothing pending: nothing happens.
  coordinator->applyPendingConflict();
  EXPECT_EQ(inForce(), std::make_pair(96u, 0u));

  // Re-choosing the hotkey in force is not test-registered (it would clash with itself).
  ASSERT_TRUE(manager->updateHotkey(40, 6144));
  // Read after updateHotkey(), whose own registration would otherwise be counted as part of the
  // capture.
  const int attempts = registrar.attempts.size();
  coordinator->startCapture();
  play({down(Qt::Key_Control), down(Qt::Key_Alt, Qt::ControlModifier),
        down(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier)});
  EXPECT_FALSE(coordinator->pendingConflict().has_value());
  EXPECT_EQ(inForce(), std::make_pair(40u, 6144u));
  // Only the manager's own re-registration.
  EXPECT_EQ(registrar.attempts.size(), attempts + 1);
}

TEST_F(Capture, KeysReachTheTextFieldAgainOnceTheCaptureEnds) {
  coordinator->startCapture();
  // keyClick() sends a press and a release. The press is refused and ends the capture, and the
  // release that follows types nothing.
  QTest::keyClick(window.windowHandle(), 'a');
  EXPECT_EQ(field->text(), QString());
  EXPECT_FALSE(coordinator->isCapturing());  // refused, capture over
  QTest::keyClick(window.windowHandle(), 'b');
  EXPECT_EQ(field->text(), QStringLiteral("b"));

  // A key the layout has no code for is swallowed, and the capture goes on.
  coordinator->startCapture();
  // The event carries its text, so the field would insert the letter if the event got through. The
  // same press after stopCapture() does insert it, which shows that the capture was what held it
  // back.
  test::keyEvent(window.windowHandle(), true, Qt::Key_Udiaeresis, {}, QStringLiteral("\u00FC"));
  test::keyEvent(window.windowHandle(), false, Qt::Key_Udiaeresis, {}, QStringLiteral("\u00FC"));
  EXPECT_TRUE(coordinator->isCapturing());
  EXPECT_EQ(field->text(), QStringLiteral("b"));
  coordinator->stopCapture();
  test::keyEvent(window.windowHandle(), true, Qt::Key_Udiaeresis, {}, QStringLiteral("\u00FC"));
  EXPECT_EQ(field->text(), QStringLiteral("b\u00FC"));
}

TEST_F(Capture, StoppingEndsTheCaptureAndKeepsTheOutcome) {
  coordinator->startCapture();
  play({down(Qt::Key_F5)});
  ASSERT_TRUE(coordinator->pendingConflict().has_value());
  // F5 ended the first capture, so a second one has to be started to see what a new capture and a
  // stop do to the conflict.
  coordinator->startCapture();
  // A new capture does not touch the pending conflict; stopping leaves it too.
  EXPECT_TRUE(coordinator->pendingConflict().has_value());
  // Alt is pressed and not released, which leaves the capture halfway through a modifier-only
  // candidate when it is stopped.
  play({down(Qt::Key_Alt)});
  // This mask uses other values than the hotkey's modifiers, where Alt is 2048.
  EXPECT_EQ(coordinator->lastHeldModifiers(), quint64(0x80000));
  coordinator->stopCapture();
  // With the held modifiers back at zero and the monitors gone, the late release has nothing left
  // to complete.
  EXPECT_EQ(coordinator->lastHeldModifiers(), 0u);
  EXPECT_FALSE(coordinator->hasMonitors());
  EXPECT_TRUE(coordinator->pendingConflict().has_value());
  // The Alt release after the stop is no candidate.
  play({up(Qt::Key_Alt, Qt::AltModifier)});
  EXPECT_EQ(inForce(), std::make_pair(37u, 6144u));
}
