/*
 * Walks the setup guide through its five steps and checks what it shows, what it stores and what
 * it asks of the services around it. Tests build the guide on a fresh environment, whose
 * translator keeps each call open until the test answers it by index, in the order the calls were
 * made, so a test has to keep count of the calls it causes. Changes of state can reach the widgets
 * through a rebuild that runs later. The tests therefore settle or wait before reading the page,
 * and look widgets up again instead of keeping pointers to them.
 */
#include <QBoxLayout>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include "GuideTestEnv.h"
#include "app/views/SharedViews.h"
#include "setup/OnboardingHotkeyCaptureCoordinator.h"

using namespace gm;
using namespace gm::test;
using namespace std::chrono_literals;

namespace {

// Searches the current step's content at every call, because a rebuild can replace the tiles.
// Callers use the result without a null check, so the name has to match a tile of the step being
// shown.
QAbstractButton* tile(OnboardingGuideView& guide, const QString& name) {
  return named<QAbstractButton>(guide.stepContent(), name);
}

// Waits for the guide's pending rebuild, if any.
void settle() { spinFor(30ms); }

}  // namespace

// Moves with clicks on the primary button, so the enabled state is tested along with the step
// change. The second guide further down uses direct calls instead.
TEST(OnboardingGuide, NavigatesThroughFiveStepsWithTheRightButtons) {
  GuideTestEnv env;
  OnboardingGuideView guide(env.services());
  // An empty primary means the step has no primary button, as on step 4. The enabled check is then
  // skipped, but canContinue() must still match.
  struct Expect {
    int step;
    bool back;
    std::optional<QString> primary;
    bool canContinue;
  };
  const auto check = [&](const Expect& e) {
    EXPECT_EQ(guide.currentStep(), e.step);
    EXPECT_EQ(guide.backButton() != nullptr, e.back) << "step " << e.step;
    // Comparing optionals tests presence and text together: a missing button gives nullopt, which
    // differs from every label.
    EXPECT_EQ(guide.primaryButton() ? std::optional(guide.primaryButton()->text()) : std::nullopt, e.primary)
        << "step " << e.step;
    if (guide.primaryButton()) {
      EXPECT_EQ(guide.primaryButton()->isEnabled(), e.canContinue) << "step " << e.step;
    }
    EXPECT_EQ(guide.canContinue(), e.canContinue) << "step " << e.step;
    EXPECT_EQ(guide.progressDots()->current(), e.step);
    EXPECT_EQ(guide.progressDots()->total(), 5);
  };
  check({0, false, "Get Started", true});
  guide.primaryButton()->click();
  check({1, true, "Continue", false});  // nothing prepared yet
  guide.selectLanguage("fr");
  // Answers call 0, the one made by selecting French. Until then Continue stays off.
  env.translator.succeed(0);
  ASSERT_TRUE(waitUntil([&] { return guide.modelReady(); }));
  check({1, true, "Continue", true});
  guide.primaryButton()->click();
  check({2, true, "Continue", true});
  guide.primaryButton()->click();
  check({3, true, "Continue", true});
  // Still empty on arrival at step 3, so the request found below must come from the click that
  // leaves it.
  EXPECT_TRUE(env.store.center.authorizationRequests.isEmpty());

  // Continuing from the reminders step asks for alert and sound, every time.
  guide.primaryButton()->click();
  check({4, false, std::nullopt, false});
  ASSERT_TRUE(waitUntil([&] { return env.defaults.boolForKey("notificationPermissionGranted"); }));
  EXPECT_EQ(env.store.center.authorizationRequests,
            QList<AuthorizationOptions>{AuthorizationOptions(AuthorizationOption::Alert) | AuthorizationOption::Sound});

  // Step 4 has no way back; from a fresh pass over step 3 the request is made again.
  OnboardingGuideView again(env.services());
  // goForward() does not ask canContinue(): three calls lead from step 0 to step 3 although this
  // guide has no language prepared.
  for (int i = 0; i < 3; ++i) again.goForward();
  again.goBack();
  again.goForward();
  // The earlier request stored true. Refusing this one makes the flag flip to false, so the wait
  // below cannot be satisfied by the old answer.
  env.store.center.authorization.granted = false;
  again.goForward();
  ASSERT_TRUE(waitUntil([&] { return !env.defaults.boolForKey("notificationPermissionGranted"); }));
  // One request from each guide. Going back to step 2 and forward again added none, since only
  // leaving step 3 forwards asks.
  EXPECT_EQ(env.store.center.authorizationRequests.size(), 2);
}

// The guide sits inside a plain parent window here, which also lets the last press show that
// finishing closes the whole window and not just the guide.
TEST(OnboardingGuide, ReturnPressesTheDefaultButtonOfEachStep) {
  GuideTestEnv env;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* guide = new OnboardingGuideView(env.services());
  layout->addWidget(guide);
  window.show();
  // Focus and key events need a window that is really on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Return with the focus on the guide itself (no control of the step takes it).
  const auto pressReturn = [&](Qt::Key key = Qt::Key_Return) {
    // Settling first lets the key meet the buttons of the current step and not those of the step
    // just left.
    settle();
    guide->setFocus();
    QTest::keyClick(guide, key);
  };
  pressReturn();  // "Get Started"
  EXPECT_EQ(guide->currentStep(), 1);
  pressReturn();  // "Continue" is off until the language is prepared
  EXPECT_EQ(guide->currentStep(), 1);
  // While Continue is disabled there is no default button at all, which is why Return had nothing
  // to press.
  EXPECT_EQ(guide->defaultButton(), nullptr);
  guide->selectLanguage("fr");
  env.translator.succeed(0);
  ASSERT_TRUE(waitUntil([&] { return guide->modelReady(); }));
  // Enter on the keypad is a different Qt key from Return and must work as well.
  pressReturn(Qt::Key_Enter);
  EXPECT_EQ(guide->currentStep(), 2);
  // A focused button takes Return itself, as in a dialog.
  settle();
  guide->backButton()->setFocus();
  QTest::keyClick(guide->backButton(), Qt::Key_Return);
  // Tells the two handlers apart: had the guide taken the key, Continue would have led from step 2
  // to 3. Landing on 1 means the Back button took it.
  EXPECT_EQ(guide->currentStep(), 1);
  // Three presses go from 1 to 4. The first works without preparing French again, because going
  // back to the language step kept the model ready.
  pressReturn();
  pressReturn();
  pressReturn();
  ASSERT_EQ(guide->currentStep(), 4);
  settle();
  ASSERT_NE(guide->defaultButton(), nullptr);
  EXPECT_EQ(guide->defaultButton()->text(), "Start using Glossmere");
  pressReturn();  // "Start using Glossmere"
  EXPECT_TRUE(env.defaults.boolForKey("onboardingComplete"));
  EXPECT_FALSE(window.isVisible());
}

TEST(OnboardingGuide, ReminderPickerWritesTheChosenHoursAtOnce) {
  GuideTestEnv env;
  OnboardingGuideView guide(env.services());
  for (int i = 0; i < 3; ++i) guide.goForward();
  ASSERT_EQ(guide.currentStep(), 3);
  // A function and not a pointer, because storing a choice rebuilds the step and with it the combo
  // box.
  const auto picker = [&] { return named<QComboBox>(guide.stepContent(), "Reminder frequency"); };
  ASSERT_NE(picker(), nullptr);
  EXPECT_EQ(picker()->currentText(), "Every 4 hours (default)");
  QStringList entries;
  for (int i = 0; i < picker()->count(); ++i) entries << picker()->itemText(i);
  EXPECT_EQ(entries, QStringList({"Every 15 minutes", "Every 30 minutes", "Every 1 hour", "Every 2 hours",
                                  "Every 4 hours (default)", "Every 8 hours", "Once a day"}));
  // Values are stored in hours, so 15 minutes becomes 15 / 60 = 0.25 and once a day becomes 24.
  for (const auto& [text, hours] : {std::pair{"Once a day", 24.0}, std::pair{"Every 15 minutes", 0.25}}) {
    const int index = picker()->findText(text);
    picker()->setCurrentIndex(index);
    // Qt emits activated only when a user picks an entry, not from setCurrentIndex(), so the test
    // emits it by hand to act as the user.
    emit picker()->activated(index);
    EXPECT_EQ(env.defaults.storedObject("notificationIntervalHours"), QVariant(hours)) << text;
    settle();
    EXPECT_EQ(picker()->currentText(), text);  // the rebuilt picker shows the stored value
  }
  EXPECT_TRUE(env.store.center.added.isEmpty());  // choosing does not re-plan
}

// One long session with the language step. The translator calls add up as 0 Japanese, 1 Korean, 2
// Korean again and 3 German, and the indexes used below rely on that count.
TEST(OnboardingGuide, LanguageStepPreparesTheModelAndOnlyThenContinues) {
  GuideTestEnv env;
  OnboardingGuideView guide(env.services());
  guide.goForward();
  // Nothing picked: "ru" is stored by default but no tile is selected and nothing shows.
  EXPECT_EQ(guide.targetLanguage(), "ru");
  // The stored default alone does not count as a choice. This is what keeps the step from
  // preparing Russian unasked.
  EXPECT_FALSE(guide.hasSelectedLanguage());
  EXPECT_EQ(named(guide.stepContent(), "Downloading language model…"), nullptr);
  EXPECT_FALSE(shownTexts(guide.stepContent()).contains("Language model ready"));
  EXPECT_TRUE(env.translator.calls.isEmpty());
  QStringList names;
  for (const auto& o : OnboardingGuideView::languages()) {
    names << o.name;
    EXPECT_EQ(tile(guide, o.name)->accessibleDescription(), "Not selected");
  }
  EXPECT_EQ(names, QStringList({"Chinese (Simplified)", "French", "German", "Italian", "Japanese", "Korean",
                                "Portuguese", "Russian", "Spanish"}));

  // Picking Japanese stores it at once and prepares it; the other tiles wait.
  tile(guide, "Japanese")->click();
  EXPECT_EQ(env.defaults.stringForKey("targetLanguage"), "ja");
  EXPECT_TRUE(guide.isDownloadingModel());
  ASSERT_EQ(env.translator.calls.size(), 1);
  // Preparation is an ordinary translation of a probe word from English. Its success is what marks
  // the model as ready.
  EXPECT_EQ(env.translator.calls[0]->text, "hello");
  EXPECT_EQ(env.translator.calls[0]->source, "en");
  EXPECT_EQ(env.translator.calls[0]->target, "ja");
  settle();
  EXPECT_NE(named(guide.stepContent(), "Downloading language model…"), nullptr);
  for (const auto& o : OnboardingGuideView::languages())
    EXPECT_EQ(tile(guide, o.name)->isEnabled(), o.code == "ja") << o.name.toStdString();
  EXPECT_EQ(tile(guide, "Japanese")->accessibleDescription(), "Selected, preparing the language model");
  EXPECT_FALSE(guide.primaryButton()->isEnabled());
  // A slow preparation keeps it so; clicking the tile being prepared does nothing.
  spinFor(300ms);
  tile(guide, "Japanese")->click();
  // Still one call, so the second click neither restarted the preparation nor queued another.
  EXPECT_EQ(env.translator.calls.size(), 1);
  EXPECT_FALSE(guide.primaryButton()->isEnabled());

  env.translator.succeed(0);
  ASSERT_TRUE(waitUntil([&] { return guide.modelReady(); }));
  settle();
  EXPECT_TRUE(shownTexts(guide.stepContent()).contains("Language model ready"));
  EXPECT_EQ(tile(guide, "Japanese")->accessibleDescription(), "Selected, language model ready");
  EXPECT_TRUE(guide.primaryButton()->isEnabled());
  // The probe word belongs to the preparation alone and must not turn up among the texts of the
  // step.
  EXPECT_FALSE(shownTexts(guide.stepContent()).join(' ').contains("hello"));
  EXPECT_FALSE(shownTexts(guide.stepContent()).join(' ').contains("translated"));

  // A failure shows its reason and keeps Continue disabled; the same tile retries.
  tile(guide, "Korean")->click();
  // Call 1 is Korean, because the repeated click on Japanese made no call of its own.
  env.translator.fail(1, "Debian has no Korean–English dictionary or translator.");
  ASSERT_TRUE(waitUntil([&] { return guide.downloadError().has_value(); }));
  settle();
  const QStringList failed = shownTexts(guide.stepContent());
  EXPECT_TRUE(failed.contains("Download failed"));
  EXPECT_TRUE(failed.contains("Debian has no Korean–English dictionary or translator."));
  EXPECT_FALSE(guide.modelReady());
  EXPECT_FALSE(guide.primaryButton()->isEnabled());
  // The choice is stored when the tile is clicked, so a failed preparation does not bring back the
  // earlier language.
  EXPECT_EQ(env.defaults.stringForKey("targetLanguage"), "ko");
  EXPECT_EQ(tile(guide, "Korean")->accessibleDescription(), "Selected, download failed");
  tile(guide, "Korean")->click();
  // Task ids start at 1 and call indexes at 0: Japanese had id 1, Korean id 2, and this retry has
  // id 3 with call index 2.
  EXPECT_EQ(guide.downloadTaskId(), 3);
  EXPECT_FALSE(guide.downloadError().has_value());
  settle();
  EXPECT_FALSE(shownTexts(guide.stepContent()).contains("Download failed"));

  // A result that is no longer the latest changes nothing.
  guide.prepareLanguageModel("de", 2);
  env.translator.succeed(3);
  spinFor(100ms);
  EXPECT_TRUE(guide.isDownloadingModel());
  EXPECT_FALSE(guide.modelReady());
  // Call 2 is that retry, still the latest task, so its failure is accepted and ends the wait.
  env.translator.fail(2, "gone");
  ASSERT_TRUE(waitUntil([&] { return !guide.isDownloadingModel(); }));
  EXPECT_EQ(guide.downloadError(), "gone");

  // Leaving the step and coming back keeps the state and prepares nothing again.
  guide.goBack();
  guide.goForward();
  // Japanese, Korean, the Korean retry and German make four. A fifth call would mean that coming
  // back to the step had prepared something again.
  EXPECT_EQ(env.translator.calls.size(), 4);
  EXPECT_EQ(guide.downloadError(), "gone");
}

// Once setup has been completed, the stored code counts as a choice. It is passed on as it stands,
// so even a code without a tile is prepared and can report its failure.
TEST(OnboardingGuide, CompletedSetupReselectsTheStoredLanguageEvenAnUnknownOne) {
  for (const QString code : {"it", "xx"}) {
    GuideTestEnv env;
    env.defaults.setBool("onboardingComplete", true);
    env.defaults.setString("targetLanguage", code);
    OnboardingGuideView guide(env.services());
    EXPECT_TRUE(env.translator.calls.isEmpty());  // not before the step appears
    guide.goForward();
    ASSERT_EQ(env.translator.calls.size(), 1);
    EXPECT_EQ(env.translator.calls[0]->target, code);
    EXPECT_TRUE(guide.hasSelectedLanguage());
    settle();
    // Counts descriptions that start with "Selected"; "Not selected" does not match. For "xx" the
    // count is 0 although hasSelectedLanguage() is true.
    int selected = 0;
    for (const auto& o : OnboardingGuideView::languages())
      selected += tile(guide, o.name)->accessibleDescription().startsWith("Selected") ? 1 : 0;
    EXPECT_EQ(selected, code == "it" ? 1 : 0) << code.toStdString();
    // The call has not been answered yet, so having a selection is not enough to continue.
    EXPECT_FALSE(guide.canContinue());
    env.translator.fail(0, "No dictionary links English with xx.");
    ASSERT_TRUE(waitUntil([&] { return guide.downloadError().has_value(); }));
    settle();
    EXPECT_TRUE(shownTexts(guide.stepContent()).contains("No dictionary links English with xx."));
    // Neither the failure nor the missing tile replaces the stored code with another one.
    EXPECT_EQ(env.defaults.stringForKey("targetLanguage"), code);
  }
}

TEST(OnboardingGuide, FinishStepTextsFollowHotkeyAndLanguage) {
  // Each case pairs a stored language and a hotkey with the two sentences they must produce. An
  // unknown code falls back to "target language".
  struct Case {
    QString language;
    quint32 keyCode, modifiers;
    QString hover, select;
  };
  // Modifiers are bit masks: 4096 | 2048 reads as Ctrl+Alt and 4096 | 512 as Ctrl+Shift. With
  // kModifierOnlyKeyCode no key name follows the modifiers.
  const QList<Case> cases{
      {"ru", HotkeyManager::kDefaultKeyCode, HotkeyManager::kDefaultModifiers,
       "Hover over any word and press Ctrl+Alt+Space to see its Russian translation.",
       "Select a sentence and press Ctrl+Alt+Space to translate the whole passage."},
      {"zh-Hans", 40, 4096 | 2048,
       "Hover over any word and press Ctrl+Alt+K to see its Chinese (Simplified) translation.",
       "Select a sentence and press Ctrl+Alt+K to translate the whole passage."},
      {"xx", HotkeyManager::kModifierOnlyKeyCode, 4096 | 512,
       "Hover over any word and press Ctrl+Shift to see its target language translation.",
       "Select a sentence and press Ctrl+Shift to translate the whole passage."},
  };
  for (const Case& c : cases) {
    GuideTestEnv env;
    env.defaults.setString("targetLanguage", c.language);
    // Language and hotkey are both set before the guide is built, so its texts must come from the
    // stored state and not from a change made while it is open.
    ASSERT_TRUE(env.hotkeys.updateHotkey(c.keyCode, c.modifiers)) << c.language.toStdString();
    OnboardingGuideView guide(env.services());
    for (int i = 0; i < 4; ++i) guide.goForward();
    ASSERT_EQ(guide.currentStep(), 4);
    const QStringList texts = shownTexts(guide.stepContent());
    EXPECT_TRUE(texts.contains(c.hover)) << texts.join("\n").toStdString();
    EXPECT_TRUE(texts.contains(c.select)) << texts.join("\n").toStdString();
    EXPECT_TRUE(texts.contains("Click the Glossmere icon in the system tray to review your flashcard list."));
    EXPECT_TRUE(texts.contains("You're set up"));
  }
}

TEST(OnboardingGuide, PermissionRowsFollowTheGrantsAndRequestThem) {
  GuideTestEnv env;
  env.screen.granted = false;
  // The rows follow the manager's state, so it has to take in the refusal before the guide is
  // built.
  env.screen.refreshGrantedState();
  OnboardingGuideView guide(env.services());
  for (int i = 0; i < 4; ++i) guide.goForward();
  QStringList texts = shownTexts(guide.stepContent());
  EXPECT_TRUE(texts.contains("Accessibility not granted"));
  EXPECT_TRUE(texts.contains("Screen Recording not granted"));
  EXPECT_TRUE(texts.contains("Required for word hover and selected-text lookup."));
  EXPECT_TRUE(texts.contains("Optional OCR fallback for text Accessibility cannot read."));
  QWidget* note = guide.stepContent()->findChild<QWidget*>("accessibilityNote");
  ASSERT_NE(note, nullptr);

  // "Open Settings" opens the desktop's Accessibility settings; "Request" turns support on.
  guide.stepContent()->findChild<QPushButton*>("Accessibility-settings")->click();
  EXPECT_EQ(env.opened, QList<QUrl>{QUrl(AccessibilityPermissionManager::kSystemSettingsAddress)});
  guide.stepContent()->findChild<QPushButton*>("Accessibility-request")->click();
  ASSERT_TRUE(waitUntil([&] { return env.accessibility.isTrusted(); }));
  // One click leads to exactly one prompt, even though the wait above let the event loop run.
  EXPECT_EQ(env.accessibilityPrompts, 1);
  ASSERT_TRUE(waitUntil([&] { return shownTexts(guide.stepContent()).contains("Accessibility granted"); }));
  // The note and the button serve only to obtain the grant, so both leave the row with it.
  EXPECT_EQ(guide.stepContent()->findChild<QWidget*>("accessibilityNote"), nullptr);
  EXPECT_EQ(guide.stepContent()->findChild<QPushButton*>("Accessibility-request"), nullptr);

  // Screen Recording: asked of the session, and the answer shown at once rather than at the next poll.
  env.screen.granted = true;
  guide.stepContent()->findChild<QPushButton*>("Screen Recording-request")->click();
  EXPECT_EQ(env.screen.requests, 1);
  // The test does not refresh the manager here, so the click itself must have brought in the new
  // answer.
  EXPECT_TRUE(env.screen.isGranted());
  ASSERT_TRUE(waitUntil([&] { return shownTexts(guide.stepContent()).contains("Screen Recording granted"); }, 1s));
}

TEST(OnboardingGuide, FinishingStoresTheFlagReplansAndClosesTheWindow) {
  GuideTestEnv env;
  // A deck with one card gives the planner something to schedule; the number of added
  // notifications below depends on it.
  StoreTestEnv::writeDataFile(
      "review_deck.json",
      R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","sourceText":"house","translation":"maison","status":"new"}])");
  // Comes after the write, so that a store left from an earlier test is not used with its old
  // deck.
  ReviewDeckStore::resetShared();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* guide = new OnboardingGuideView(env.services());
  layout->addWidget(guide);
  window.show();
  for (int i = 0; i < 4; ++i) guide->goForward();
  auto* start = named<QPushButton>(guide->stepContent(), "Start using Glossmere");
  ASSERT_NE(start, nullptr);
  start->click();
  EXPECT_TRUE(env.defaults.boolForKey("onboardingComplete"));
  // Finishing reaches past the guide and closes the top-level window that holds it.
  EXPECT_FALSE(window.isVisible());
  // No events have been processed since the click, so a plan made inside the click handler would
  // already show here.
  EXPECT_TRUE(env.store.center.added.isEmpty());  // the re-plan runs after this event
  ASSERT_TRUE(waitUntil([&] { return env.store.center.added.size() == 60; }));
}

TEST(OnboardingGuide, LeavingTheHotkeyStepStopsACapture) {
  GuideTestEnv env;
  OnboardingGuideView guide(env.services());
  guide.show();
  guide.goForward();
  guide.goForward();
  ASSERT_EQ(guide.currentStep(), 2);
  // The step names the default in the desktop's key names.
  EXPECT_TRUE(shownTexts(guide.stepContent())
                  .contains("The default (Ctrl+Alt+Space) works great. Add a modifier so normal typing still works."))
      << shownTexts(guide.stepContent()).join("\n").toStdString();
  // Both ways out of the step are tried with a capture running, Back first and then Continue.
  for (const bool viaBack : {true, false}) {
    named<QPushButton>(guide.stepContent(), "Change Hotkey…")->click();
    ASSERT_TRUE(guide.captureCoordinator().isCapturing());
    ASSERT_TRUE(guide.captureCoordinator().hasMonitor());
    int stepWhenStopped = -1;
    // Notes the step at the moment the capture reports its end. Connecting after the start keeps
    // the start's own signal out. If the step changed first, the value would be 1 or 3.
    auto c = QObject::connect(&guide.captureCoordinator(), &OnboardingHotkeyCaptureCoordinator::isCapturingChanged,
                              [&] { stepWhenStopped = guide.currentStep(); });
    if (viaBack) {
      guide.backButton()->click();
    } else {
      guide.primaryButton()->click();
    }
    // The lambda refers to a variable of this pass, so the connection must not outlive it.
    QObject::disconnect(c);
    EXPECT_EQ(stepWhenStopped, 2) << "the monitor goes before the step changes";
    EXPECT_FALSE(guide.captureCoordinator().isCapturing());
    EXPECT_FALSE(guide.captureCoordinator().hasMonitor());
    EXPECT_EQ(guide.currentStep(), viaBack ? 1 : 3);
    // Returns to step 2 from either side, so the next pass starts from the same place.
    if (viaBack) guide.goForward();
    else guide.goBack();
    ASSERT_EQ(guide.currentStep(), 2);
  }
  // Two abandoned captures leave the hotkey at its default key code.
  EXPECT_EQ(env.hotkeys.currentKeyCode(), 49u);
}

// The real translation service behind the language step: French is installed on
// the test machine and prepares; Korean has nothing to translate it and fails
// with the service's own reason.
TEST(OnboardingGuide, RealServicePreparesFrenchAndRefusesKoreanWithItsReason) {
  GuideTestEnv env;
  auto services = env.services();
  // Only translation is taken from the live services; the rest still comes from the test
  // environment.
  services.translate = OnboardingGuideView::Services::live().translate;
  OnboardingGuideView guide(services);
  guide.goForward();
  tile(guide, "French")->click();
  // Waits for the end of the task, not for success, so a failure shows up at once with its reason
  // instead of using up the minute.
  ASSERT_TRUE(waitUntil([&] { return !guide.isDownloadingModel(); }, 60s));
  EXPECT_TRUE(guide.modelReady()) << guide.downloadError().value_or("").toStdString();
  tile(guide, "Korean")->click();
  ASSERT_TRUE(waitUntil([&] { return !guide.isDownloadingModel(); }, 60s));
  EXPECT_FALSE(guide.modelReady());
  ASSERT_TRUE(guide.downloadError().has_value());
  EXPECT_FALSE(guide.downloadError()->isEmpty());
  settle();
  // The wording belongs to the service, so the test asks only that the reason is not empty and is
  // shown unchanged.
  EXPECT_TRUE(shownTexts(guide.stepContent()).contains(*guide.downloadError()));
}
