// The settings window's controls: what they show for the stored preferences and
// the two grants, what they write, and what acts at once.
#include <QAccessible>
#include <QScrollArea>
#include <QMessageBox>
#include <QToolButton>

#include "SettingsFixture.h"
#include "app/views/LookAndFeel.h"
#include "lookup/HotkeyConflictChecker.h"

using namespace gm;

namespace {

using Settings = test::SettingsFixture;
constexpr auto kDown = true, kUp = false;
// The window's captions are repeated here word for word, so a change of wording there has to be
// made here too.
const QString kGrantCaption = QStringLiteral("Grant Screen Recording access to enable this toggle.");
const QString kIdleCaption =
    QStringLiteral("Use a modifier combo so normal typing still works. A new combo takes effect immediately.");
const QString kCapturingCaption =
    QStringLiteral("Press a modifier combo, like Ctrl+Alt+Space or Alt+`. Click the button again to cancel.");

}  // namespace

// One view lives through the whole test: both grants missing, then both arriving, then the
// notification flag. The pointer to the OCR toggle is taken at the start and used again at the
// end, so that widget has to survive the change of grants.
TEST_F(Settings, PermissionRowsAndTheOcrToggleFollowTheGrants) {
  // Stored as false because the toggle shows true when nothing is stored. An unticked box
  // therefore proves that the stored value is read.
  UserDefaults::standard().setBool(QStringLiteral("ocrFallbackEnabled"), false);
  make(false, false);
  EXPECT_EQ(badges(), QStringList({"Accessibility not granted", "Screen Recording not granted",
                                   "Notifications not permitted"}));
  for (StatusBadge* b : shown<StatusBadge>()) EXPECT_EQ(b->color(), look::Color(look::Semantic::Orange));
  // Accessibility and Screen Recording can be requested, while notifications have just the
  // settings button. That makes two requests and three settings buttons.
  EXPECT_EQ(buttonCount("Request Access"), 2);
  EXPECT_EQ(buttonCount("Open Settings"), 3);
  // The OCR toggle shows its stored value but cannot be changed.
  QCheckBox* ocr = toggle("OCR Fallback for Word Lookup");
  ASSERT_NE(ocr, nullptr);
  EXPECT_FALSE(ocr->isEnabled());
  EXPECT_FALSE(ocr->isChecked());
  clickToggle(ocr);
  EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("ocrFallbackEnabled")));
  EXPECT_TRUE(texts().contains(kGrantCaption));

  // Each row's buttons: the request and the desktop's settings panel.
  const int requestsBefore = *accessibility->requests;
  // Both lists follow the order of the rows, the same as the badges: index 0 is Accessibility, 1
  // is Screen Recording and 2 is Notifications. Moving a row in the window changes what these
  // indexes click.
  QList<QAbstractButton*> requests, settings;
  for (QAbstractButton* b : shown<QAbstractButton>()) {
    if (b->text() == "Request Access") requests.append(b);
    if (b->text() == "Open Settings") settings.append(b);
  }
  ASSERT_EQ(requests.size(), 2);
  ASSERT_EQ(settings.size(), 3);
  requests[0]->click();
  // Just the increase is checked, so requests counted before the click do not matter.
  EXPECT_EQ(*accessibility->requests, requestsBefore + 1);
  settings[0]->click();
  EXPECT_EQ(accessibility->opened->value(0), QUrl(AccessibilityPermissionManager::kSystemSettingsAddress));
  requests[1]->click();
  EXPECT_EQ(screenRequests, 1);
  settings[2]->click();
  EXPECT_EQ(opened, QList<QUrl>{QUrl(SettingsView::kNotificationSettingsAddress)});

  // The grants arrive (through the managers' polls).
  screen->granted = true;
  // Changing the fake's flag does not reach the window by itself. The refresh reads it, and
  // calling it here saves waiting for a poll.
  screen->refreshGrantedState();
  *accessibility->trusted = true;
  accessibility->manager->refreshTrustedState();
  settle();
  EXPECT_EQ(badges(), QStringList({"Accessibility granted", "Screen Recording granted", "Notifications not permitted"}));
  EXPECT_EQ(buttonCount("Request Access"), 0);
  // The one button left belongs to the notification row, which is still not permitted.
  EXPECT_EQ(buttonCount("Open Settings"), 1);
  EXPECT_TRUE(ocr->isEnabled());
  EXPECT_FALSE(texts().contains(kGrantCaption));
  // The same click that did nothing while the toggle was disabled now turns the stored false into
  // true.
  clickToggle(ocr);
  EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("ocrFallbackEnabled")));
  // The notification badge shows what launch and the setup guide stored; the view never writes it.
  UserDefaults::standard().setBool(QStringLiteral("notificationPermissionGranted"), true);
  settle();
  // value(2) gives an empty string if the list is too short, so a missing row fails the comparison
  // instead of stopping the program.
  EXPECT_EQ(badges().value(2), QStringLiteral("Notifications permitted"));
  EXPECT_EQ(buttonCount("Open Settings"), 0);
}

// The view is made hidden and the grants change before it is shown. No refresh is called by hand
// here, so the new badges have to come from showing the window.
TEST_F(Settings, ShowingTheWindowReadsBothGrantsAfresh) {
  make(false, false, /*show=*/false);
  *accessibility->trusted = true;
  screen->granted = true;
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  ASSERT_TRUE(test::waitUntil([&] {
    settle();
    // The notification badge is left out of the comparison, as it follows a stored flag and not
    // one of the two grants.
    return badges().mid(0, 2) == QStringList({"Accessibility granted", "Screen Recording granted"});
  }, std::chrono::milliseconds(1000)));  // well inside the managers' own poll interval
}

TEST_F(Settings, TogglesWriteTheirKeysAndFollowOutsideWrites) {
  make(true, true);
  auto& defaults = UserDefaults::standard();
  struct Case {
    const char* text;
    const char* key;
    bool shownByDefault;
  };
  const Case cases[] = {
      {"Auto-Save Passage Lookups to Review Deck", "passageAutoSaveEnabled", false},
      {"Word Hover Lookup", "axWordLookupEnabled", true},
      {"OCR Fallback for Word Lookup", "ocrFallbackEnabled", true},
  };
  // Each key goes through the same round: absent, clicked, then written from outside. For
  // "passageAutoSaveEnabled" the box starts unticked, the click stores true, and writing false
  // unticks it again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QCheckBox* box = toggle(c.text);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->isChecked(), c.shownByDefault);
    // An invalid QVariant means the key is absent, so the state checked above came from the
    // default.
    EXPECT_FALSE(defaults.storedObject(c.key).isValid());  // showing writes nothing
    clickToggle(box);
    EXPECT_EQ(defaults.storedObject(c.key), QVariant(!c.shownByDefault));
    defaults.setBool(c.key, c.shownByDefault);
    // There is no settle() in between, so the box has to follow the write before setBool()
    // returns.
    EXPECT_EQ(box->isChecked(), c.shownByDefault);
  }
}

// Light is in force while dark is stored, so the two can be told apart. Opening the window must
// show the stored choice in the picker and leave the colours alone until a segment is clicked.
TEST_F(Settings, AppearanceAppliesAtOnceButOpeningNeverReapplies) {
  AppearanceMode::apply(AppearanceMode::light);
  UserDefaults::standard().setString(AppearanceMode::kDefaultsKey, QStringLiteral("dark"));
  make(true, true);
  EXPECT_FALSE(look::isDarkAppearance());
  ASSERT_NE(button("Dark"), nullptr);
  EXPECT_TRUE(button("Dark")->isChecked());
  EXPECT_FALSE(button("System")->isChecked());

  QTest::mouseClick(button("Light"), Qt::LeftButton);
  // The store still held dark although light was in force. A click must write its choice even when
  // the colours do not change.
  EXPECT_EQ(UserDefaults::standard().stringForKey(AppearanceMode::kDefaultsKey), QStringLiteral("light"));
  EXPECT_FALSE(look::isDarkAppearance());
  QTest::mouseClick(button("Dark"), Qt::LeftButton);
  EXPECT_EQ(UserDefaults::standard().stringForKey(AppearanceMode::kDefaultsKey), QStringLiteral("dark"));
  EXPECT_TRUE(look::isDarkAppearance());
  EXPECT_TRUE(button("Dark")->isChecked());

  // A stored text that is no mode selects no segment.
  UserDefaults::standard().setString(AppearanceMode::kDefaultsKey, QStringLiteral("purple"));
  // Dark was checked just before, so this also shows that an unknown text clears the earlier
  // choice.
  for (const char* t : {"System", "Light", "Dark"}) EXPECT_FALSE(button(t)->isChecked()) << t;
}

TEST_F(Settings, TheAppearancePickerIsANamedRadioGroupChosenWithTheArrowKeys) {
  AppearanceMode::apply(AppearanceMode::light);
  UserDefaults::standard().setString(AppearanceMode::kDefaultsKey, QStringLiteral("light"));
  make(true, true);
  QList<QAbstractButton*> segments;
  for (const char* t : {"System", "Light", "Dark"}) segments << button(t);
  for (QAbstractButton* b : segments) {
    ASSERT_NE(b, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::RadioButton) << b->text().toStdString();
    // Checked for all three segments, so a screen reader hears the chosen one as checked and the
    // others as not.
    EXPECT_EQ(a->state().checked, b->isChecked());
  }
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(segments[0]->parentWidget());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->role(), QAccessible::Grouping);
  EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Appearance"));
  // Tab stops at the chosen one only; the arrows move the choice, which applies at once.
  int tabStops = 0;
  // The segments count as one stop for Tab. With "light" stored that stop is index 1, so a Tab
  // into the group lands on the current choice.
  for (QAbstractButton* b : segments) tabStops += (b->focusPolicy() & Qt::TabFocus) ? 1 : 0;
  EXPECT_EQ(tabStops, 1);
  EXPECT_TRUE(segments[1]->focusPolicy() & Qt::TabFocus);
  segments[1]->setFocus();
  // Right moves from Light at index 1 to Dark at index 2. Moving the focus alone is not enough:
  // the choice must also be stored and applied.
  QTest::keyClick(segments[1], Qt::Key_Right);
  EXPECT_TRUE(segments[2]->isChecked());
  EXPECT_EQ(UserDefaults::standard().stringForKey(AppearanceMode::kDefaultsKey), QStringLiteral("dark"));
  EXPECT_TRUE(look::isDarkAppearance());
}

// Measures the drawn picker in both appearances. The chosen segment's fill must stand out from a
// neighbour's by a ratio of at least 3.0, and the text of both from its own fill by at least 4.5.
TEST_F(Settings, TheChosenAppearanceStandsOutAndEverySegmentReads) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    AppearanceMode::apply(dark ? AppearanceMode::dark : AppearanceMode::light);
    // The stored choice stays "light" in both rounds, so Light is the chosen segment even while
    // dark colours are in force.
    UserDefaults::standard().setString(AppearanceMode::kDefaultsKey, QStringLiteral("light"));
    make(true, true);
    QWidget* chosen = button("Light");
    QWidget* other = button("System");
    QWidget* picker = chosen->parentWidget();
    const QImage image = picker->grab().toImage();
    // Widget positions are in logical pixels and the image is in device pixels, so both corner and
    // size are scaled. At a ratio of 2, a segment at x 60 with width 60 covers image columns 120
    // to 239.
    const auto region = [&](QWidget* w) {
      return QRect(w->mapTo(picker, QPoint()) * image.devicePixelRatio(), w->size() * image.devicePixelRatio());
    };
    const test::RegionInk on = test::regionInk(image, region(chosen));
    const test::RegionInk off = test::regionInk(image, region(other));
    EXPECT_GE(test::contrastRatio(on.background, off.background), 3.0)
        << on.background.name().toStdString() << " beside " << off.background.name().toStdString();
    EXPECT_GE(on.contrast, 4.5) << on.ink.name().toStdString() << " on " << on.background.name().toStdString();
    EXPECT_GE(off.contrast, 4.5) << off.ink.name().toStdString() << " on " << off.background.name().toStdString();
  }
}

// The label drops the fraction, but a step works on the exact stored number and then limits the
// result to 1 to 10. Labels and stored values are therefore checked separately.
TEST_F(Settings, SteppersLabelTheTruncatedValueAndStayBetweenOneAndTen) {
  make(true, true);
  auto& defaults = UserDefaults::standard();
  const QString word = QStringLiteral("wordOverlayDurationSeconds");
  // Finds a value by its accessible name, such as "Word lookup: 5 sec", and returns what follows
  // the colon and space. If no widget matches, the empty string fails the comparison.
  const auto label = [&](const QString& name) {
    for (QWidget* w : shown<QWidget>()) {
      if (w->accessibleName().startsWith(name + ": ")) return w->accessibleName().mid(name.size() + 2);
    }
    return QString();
  };
  EXPECT_EQ(label("Word lookup"), QStringLiteral("5 sec"));
  EXPECT_EQ(label("Passage translation"), QStringLiteral("3 sec"));
  // Arrows are found by names such as "Word lookup Increment". A null result means that no shown
  // button has that name.
  const auto stepper = [&](const QString& name, const QString& which) {
    for (QToolButton* b : shown<QToolButton>()) {
      if (b->accessibleName() == name + " " + which) return b;
    }
    return static_cast<QToolButton*>(nullptr);
  };
  struct Case {
    QVariant stored;
    const char* label;
    const char* step;  // "Increment", "Decrement" or none
    QVariant after;
    const char* labelAfter;
  };
  // 9.5 plus 1 would be 10.5 and is held at 10, and 1.5 minus 1 would be 0.5 and is raised to 1.
  // The label of -0.5 is "0 sec" because the fraction is cut towards zero, not rounded down. 2.7 -
  // 1 is written as a subtraction since in doubles it is not exactly 1.7.
  const Case cases[] = {
      {2.7, "2 sec", "Increment", 3.7, "3 sec"},
      {2.7, "2 sec", "Decrement", 2.7 - 1, "1 sec"},
      {9.5, "9 sec", "Increment", 10.0, "10 sec"},
      {1.5, "1 sec", "Decrement", 1.0, "1 sec"},
      {qlonglong(4), "4 sec", "Increment", 5.0, "5 sec"},
      {QStringLiteral("slow"), "5 sec", "Increment", 6.0, "6 sec"},  // not a number: the default
      // Written out of range elsewhere: any step lands inside 1…10.
      {-0.5, "0 sec", "Increment", 1.0, "1 sec"},
      {12.0, "12 sec", "Decrement", 10.0, "10 sec"},
      {0.0, "0 sec", "Increment", 1.0, "1 sec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString() + " " + c.step);
    defaults.setValue(word, c.stored);
    // Read straight after the write, so the label has to follow a stored value without a turn of
    // the event loop.
    EXPECT_EQ(label("Word lookup"), QString::fromUtf8(c.label));
    QToolButton* b = stepper("Word lookup", c.step);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(defaults.storedObject(word), c.after);
    EXPECT_EQ(label("Word lookup"), QString::fromUtf8(c.labelAfter));
  }
  // At the ends the arrow that would leave the range is off.
  defaults.setDouble(word, 10);
  // At exactly 10 the upper arrow is off while the lower one still works. At 1 the lower one is
  // off.
  EXPECT_FALSE(stepper("Word lookup", "Increment")->isEnabled());
  EXPECT_TRUE(stepper("Word lookup", "Decrement")->isEnabled());
  defaults.setDouble(word, 1);
  EXPECT_FALSE(stepper("Word lookup", "Decrement")->isEnabled());
}

TEST_F(Settings, AnIntervalOutsideTheChoicesSelectsNothingAndAChoiceReplansOnce) {
  UserDefaults::standard().setDouble(QStringLiteral("notificationIntervalHours"), 3.0);
  make(true, true);
  QComboBox* picker = frequency();
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->count(), 7);
  // 3 hours is not among the seven entries. The picker then selects nothing and does not show a
  // nearby value as if it had been chosen.
  EXPECT_EQ(picker->currentIndex(), -1);
  EXPECT_EQ(replans, 0);  // showing the value is no change

  picker->setFocus();
  QTest::keyClick(picker, Qt::Key_Down);  // the first entry
  EXPECT_EQ(picker->currentText(), QStringLiteral("Every 15 minutes"));
  EXPECT_EQ(UserDefaults::standard().storedObject("notificationIntervalHours"), QVariant(0.25));
  // Choosing an entry also writes the key, and a write from elsewhere replans as well. A view that
  // acted on both the choice and its own write would count 2 here.
  EXPECT_EQ(replans, 1);
  QTest::keyClick(picker, Qt::Key_Down);
  EXPECT_EQ(UserDefaults::standard().storedObject("notificationIntervalHours"), QVariant(0.5));
  EXPECT_EQ(replans, 2);

  // Absent: the default entry.
  UserDefaults::standard().removeObject(QStringLiteral("notificationIntervalHours"));
  // Removing the key brings back the default entry at once, without reopening the window.
  EXPECT_EQ(picker->currentText(), QStringLiteral("Every 4 hours (default)"));
}

// Replanning depends on the frequency changing, not on who wrote it. The view therefore has to
// remember the last number it acted on and compare new writes with it.
TEST_F(Settings, AFrequencyWrittenElsewhereWhileOpenReplansOnce) {
  make(true, true);
  auto& defaults = UserDefaults::standard();
  const QString key = QStringLiteral("notificationIntervalHours");
  // The setup guide's reminder step writes the key while the window is open.
  defaults.setDouble(key, 8.0);
  EXPECT_EQ(frequency()->currentText(), QStringLiteral("Every 8 hours"));
  EXPECT_EQ(replans, 1);
  // Other keys, or the same value again, are no change of frequency.
  defaults.setDouble(key, 8.0);
  defaults.setBool(QStringLiteral("passageAutoSaveEnabled"), true);
  // The integer 8 equals the stored 8.0, so a change of type alone is no change of frequency.
  defaults.setValue(key, qlonglong(8));
  EXPECT_EQ(replans, 1);
  defaults.setDouble(key, 24.0);
  EXPECT_EQ(replans, 2);
}

// One view goes through a cancelled capture, a successful one, a refused key and a failed
// registration. Each part starts from the idle row, so a part that leaves a capture running breaks
// the next. Buttons are looked up by text each time because the text changes with the state.
TEST_F(Settings, TheHotkeyRowDuringACaptureAndAfterIt) {
  make(true, true);
  EXPECT_TRUE(texts().contains(QStringLiteral("Ctrl+Alt+L")));
  EXPECT_TRUE(texts().contains(kIdleCaption));
  ASSERT_NE(button("Change\u2026"), nullptr);

  // Clicking "Press combo…" cancels.
  QTest::mouseClick(button("Change\u2026"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(view->captureCoordinator().isCapturing());
  ASSERT_NE(button("Press combo\u2026"), nullptr);
  EXPECT_EQ(button("Change\u2026"), nullptr);
  EXPECT_TRUE(texts().contains(kCapturingCaption));
  EXPECT_FALSE(texts().contains(QStringLiteral("Ctrl+Alt+L")));
  QTest::mouseClick(button("Press combo\u2026"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(view->captureCoordinator().isCapturing());
  EXPECT_NE(button("Change\u2026"), nullptr);
  EXPECT_TRUE(texts().contains(QStringLiteral("Ctrl+Alt+L")));

  // A captured combination shows at once.
  QTest::mouseClick(button("Change\u2026"), Qt::LeftButton);
  settle();
  // Each event carries the modifiers already held before its key: none for Ctrl, Ctrl for Alt, and
  // both for Space.
  press({{kDown, Qt::Key_Control, {}}, {kDown, Qt::Key_Alt, Qt::ControlModifier},
         {kDown, Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier}});
  // 49 and 6144 are the pair in force after Ctrl+Alt+Space, in the same form that updateHotkey()
  // takes.
  EXPECT_EQ(inForce(), std::make_pair(49u, 6144u));
  EXPECT_TRUE(texts().contains(QStringLiteral("Ctrl+Alt+Space")));
  EXPECT_NE(button("Change\u2026"), nullptr);

  // A refused key: the orange message under the caption until the next capture.
  const QString refusal = HotkeyCaptureCoordinator::refusalMessage(QStringLiteral("J"));
  QTest::mouseClick(button("Change\u2026"), Qt::LeftButton);
  settle();
  // J without a modifier is refused outright and shows a message in the row. A bare F5 is handled
  // differently and raises the conflict alert.
  press({{kDown, Qt::Key_J, {}}});
  EXPECT_TRUE(texts().contains(refusal));
  QTest::mouseClick(button("Change\u2026"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(texts().contains(refusal));
  // Cancels the capture that was started to clear the message, so the registrations below run with
  // the row idle.
  QTest::mouseClick(button("Press combo\u2026"), Qt::LeftButton);

  // A failed registration: the manager's red message, until a success.
  registrar.taken.insert({40, 4096});
  // The fake registrar refuses pairs listed in `taken`, so this call fails and the earlier hotkey
  // stays. The next call uses a pair that is not listed, and its success removes the message.
  manager->updateHotkey(40, 4096);
  settle();
  EXPECT_TRUE(texts().contains(HotkeyManager::kPreviousRemainsActiveError));
  manager->updateHotkey(40, 6144);
  settle();
  EXPECT_FALSE(texts().contains(HotkeyManager::kPreviousRemainsActiveError));
}

// Accepting the alert is the one answer that changes the hotkey. Each round presses F5 alone,
// checks that nothing has changed while the alert is open, and then answers it.
TEST_F(Settings, TheConflictAlertAndItsThreeWaysOut) {
  make(true, true);
  struct Case {
    const char* answer;  // a button, or "Escape"
    std::pair<quint32, quint32> hotkey;
  };
  const Case cases[] = {{"Use Anyway", {96, 0}}, {"Choose Different", {37, 6144}}, {"Escape", {37, 6144}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Every round starts from the same hotkey. Otherwise the {96, 0} accepted in the first round
    // would still be in force when the refusing answers are checked.
    ASSERT_TRUE(manager->updateHotkey(37, 6144));
    settle();
    ASSERT_NE(button("Change\u2026"), nullptr);
    QTest::mouseClick(button("Change\u2026"), Qt::LeftButton);
    settle();
    press({{kDown, Qt::Key_F5, {}}});
    QMessageBox* alert = view->conflictAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Possible Hotkey Conflict"));
    EXPECT_EQ(alert->informativeText(), HotkeyConflictChecker::kBareKeyReason);
    QStringList buttons;
    for (QAbstractButton* b : alert->buttons()) buttons.append(b->text());
    EXPECT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons.contains("Use Anyway") && buttons.contains("Choose Different"));
    EXPECT_EQ(inForce(), std::make_pair(37u, 6144u));  // nothing registered yet
    // Escape is sent as a key because the alert has no third button for it. It must have the same
    // effect as "Choose Different".
    if (QString(c.answer) == "Escape") {
      QTest::keyClick(alert, Qt::Key_Escape);
    } else {
      for (QAbstractButton* b : alert->buttons()) {
        if (b->text() == c.answer) b->click();
      }
    }
    settle();
    EXPECT_EQ(inForce(), c.hotkey);
    EXPECT_EQ(view->conflictAlert(), nullptr);
    // Nothing may be left over after any of the answers, neither a waiting combination nor a
    // message, or the next capture would begin in a wrong state.
    EXPECT_FALSE(view->captureCoordinator().pendingConflict().has_value());
    EXPECT_FALSE(view->captureCoordinator().validationMessage().has_value());
  }

  // Two reasons, one per line.
  QTest::mouseClick(button("Change\u2026"), Qt::LeftButton);
  settle();
  // Alt+Tab already conflicts as a known shortcut. Marking its pair as taken adds the registrar's
  // refusal as the second reason, and the test fixes that order.
  registrar.taken.insert({48, 2048});
  press({{kDown, Qt::Key_Alt, {}}, {kDown, Qt::Key_Tab, Qt::AltModifier}});
  ASSERT_NE(view->conflictAlert(), nullptr);
  EXPECT_EQ(view->conflictAlert()->informativeText(),
            HotkeyConflictChecker::shortcutReason(QStringLiteral("Window Switcher (Alt+Tab)")) + "\n" +
                HotkeyConflictChecker::kRefusedReason);
  view->conflictAlert()->reject();
  settle();
  // The last round of the loop left {37, 6144} in force, and rejecting this alert has to keep it.
  EXPECT_EQ(inForce(), std::make_pair(37u, 6144u));
}

TEST_F(Settings, ClosingTheWindowDuringACaptureEndsIt) {
  make(true, true);
  QTest::mouseClick(button("Change\u2026"), Qt::LeftButton);
  settle();
  ASSERT_TRUE(view->captureCoordinator().isCapturing());
  view->close();
  settle();
  EXPECT_FALSE(view->captureCoordinator().isCapturing());
  // Ending the capture must also remove its key monitors, or a closed window would go on watching
  // the keyboard.
  EXPECT_FALSE(view->captureCoordinator().hasMonitors());
  // Opened again: the idle row.
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  settle();
  EXPECT_NE(button("Change\u2026"), nullptr);
}

// Rebuilt rows contain new widgets, which Qt puts at the end of the focus chain unless the order
// is set again. The test causes such rebuilds first and then compares the chain with the positions
// on screen.
TEST_F(Settings, TabGoesThroughTheControlsTopToBottomAlsoAfterRowsAreRebuilt) {
  make(false, false);
  // Rows rebuilt after the window was made: the hotkey row (a capture started
  // and cancelled), the permission rows and the notification row.
  button("Change\u2026")->click();
  settle();
  button("Press combo\u2026")->click();
  settle();
  // Granting and taking back the grant changes the permission rows twice and ends with the request
  // buttons present, which gives more controls to check.
  for (const bool trusted : {true, false}) {
    *accessibility->trusted = trusted;
    accessibility->manager->refreshTrustedState();
    ASSERT_TRUE(test::waitUntil([&] { return accessibility->manager->isTrusted() == trusted; }));
    settle();
  }
  UserDefaults::standard().setBool(QStringLiteral("passageAutoSaveEnabled"), true);
  settle();

  // The widgets Tab reaches, in the order it reaches them, from the first one.
  QWidget* column = view->findChild<QScrollArea*>()->widget();
  QList<QWidget*> chain;
  QWidget* w = view.get();
  // The focus chain is a ring, so the walk ends when it is back at the view. The limit of 2000
  // stops the test from hanging if it never gets there.
  for (int guard = 0; guard < 2000; ++guard) {
    w = w->nextInFocusChain();
    if (w == view.get()) break;
    // Keeps just what Tab would stop at inside the column. The OCR toggle, for example, is
    // disabled here without the grant and is left out.
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(view.get()) && w->isEnabled() && !chain.contains(w) &&
        column->isAncestorOf(w))
      chain << w;
  }
  // The loop below compares neighbours and would pass on an empty list, so a minimum length is
  // required first.
  ASSERT_GT(chain.size(), 8);
  const auto name = [](QWidget* w) {
    return (w->accessibleName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->accessibleName())
        .toStdString();
  };
  for (qsizetype i = 1; i < chain.size(); ++i) {
    // Positions are mapped to the column because the controls have different parents, whose own
    // coordinates cannot be compared.
    const QRect a(chain[i - 1]->mapTo(column, QPoint()), chain[i - 1]->size());
    const QRect b(chain[i]->mapTo(column, QPoint()), chain[i]->size());
    // Below the previous one, or beside it to the right on the same row.
    const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
    // With the previous control at y 100 to 119, one starting at 105 overlaps it and must lie
    // further right. One starting at 120 is below and passes, and one at 60 to 79 is above and
    // fails.
    EXPECT_TRUE(sameRow ? b.left() > a.left() : b.top() >= a.bottom() - 1)
        << name(chain[i - 1]) << " at " << a.y() << " then " << name(chain[i]) << " at " << b.y();
  }
}

