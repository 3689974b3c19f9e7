/*
 * Drives LookupEngine through hotkey presses with its environment replaced by scripted hooks, and
 * checks which road each press takes: a passage translation or a word lookup. The hooks read their
 * answers and delays from fixture members, so a test sets those before it presses. What happens is
 * seen in the events, requests and shown lists and in the shared stores. Answers without a delay
 * let a test check the chosen road right after the press; delayed ones and finished translations
 * need waitUntil.
 */
#include <QCoroTimer>
#include <gtest/gtest.h>

#include <tuple>

#include "TestEnv.h"
#include "lookup/DirectionDetection.h"
#include "lookup/LookupEngine.h"
#include "platform/core/UserDefaults.h"
#include "records/ConfusionLogStore.h"
#include "records/ReviewDeckStore.h"
#include "records/UsageEventStore.h"

using namespace gm;
using namespace std::chrono_literals;

namespace {

// Supplies the engine's hooks and records their calls. The hooks capture this, so a test can
// change selection, answers or delays after SetUp and the next call sees it.
class LookupEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stores are shared by the whole process; without the resets, entries from an earlier test
    // would spoil the counts.
    ConfusionLogStore::resetShared();
    ReviewDeckStore::resetShared();
    UsageEventStore::resetShared();
    UserDefaults::standard().registerDefaults({{"axWordLookupEnabled", true}});
    UserDefaults::standard().setString("targetLanguage", "es");
    // Each press reads the next scripted answer, if any, after its delay; else `selection` at once.
    env.selectedText = [this]() -> QCoro::Task<std::optional<QString>> {
      std::optional<QString> answer = selection;
      int delay = 0;
      // Scripted answers are used up one per press, in press order; once the list is empty,
      // selection answers again.
      if (!scripted.isEmpty()) std::tie(answer, delay) = scripted.takeFirst();
      // Without a delay the coroutine never suspends and finishes inside the call, which the tests
      // that check straight after a press rely on.
      if (delay) co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
      events.append("selection answered");
      co_return answer;
    };
    // Word lookup has two steps: this call reads the word, and the function it returns takes the
    // word road. Counting them apart shows a read that was made but not used.
    env.beginWordLookup = [this] {
      ++wordReads;
      events.append("word read");
      return std::function<void()>([this] {
        ++wordLookups;
        events.append("word road");
      });
    };
    // As the real rule: never for the East Asian learning languages.
    env.looksLikeTargetLanguage = [](const QString& t, const QString& language) {
      // "La maison" counts as the learning language for fr, while "La casa" does not for zh-Hans.
      return !cjkLanguageCodes(language) && t.startsWith("La ");
    };
    env.translate = [this](QString text, QString from, QString to) -> QCoro::Task<QString> {
      // A request is recorded as "en>es:The house is red.", before any delay or failure, so the
      // list follows the order of the calls.
      requests.append(from + ">" + to + ":" + text);
      const int delay = delays.value(text, 0);
      if (delay) co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
      // A text missing from answers is how a test scripts a failed translation.
      if (!answers.contains(text)) throw std::runtime_error("no translation");
      const QString answer = answers.value(text);
      co_return answer;
    };
    env.frontmostApplicationName = [] { return std::optional<QString>("Reader"); };
    env.mouseLocation = [] { return QPointF(400, 600); };
    engine = std::make_unique<LookupEngine>(env);
    // A translated passage is shown twice, first with the placeholder and then with the result, so
    // each one adds two entries to shown and two "passage" events.
    QObject::connect(engine.get(), &LookupEngine::passageShown, [this] {
      shown.append(engine->passageOverlayWindow()->rootView().translation);
      events.append("passage " + engine->passageOverlayWindow()->rootView().source);
    });
  }
  void TearDown() override {
    // The engine goes first, while the members its hooks refer to still exist; the short spin also
    // runs before they are destroyed.
    engine.reset();
    test::spinFor(20ms);
  }

  test::ScopedHome home;
  test::LogCapture log;
  LookupEngine::Environment env;
  std::unique_ptr<LookupEngine> engine;
  // No value means that nothing is selected; a blank string is a selection that the engine must
  // treat as none.
  std::optional<QString> selection;
  // Pairs of a selection answer and its delay in milliseconds.
  QList<std::pair<std::optional<QString>, int>> scripted;
  QStringList events;
  int wordReads = 0;
  int wordLookups = 0;
  QStringList requests;
  QHash<QString, QString> answers;
  // Translation delay in milliseconds by passage text; a text not listed is answered without
  // waiting.
  QHash<QString, int> delays;
  QStringList shown;
};

// Only a stored boolean false turns the helper off. The string "false" does not, as the second
// half shows.
TEST_F(LookupEngineTest, StoredFalseHelperStopsEveryPress) {
  selection = QString("The house is red.");
  UserDefaults::standard().setBool("translationHelperEnabled", false);
  engine->handleHotkeyPressed();
  EXPECT_TRUE(UsageEventStore::shared().events().empty());
  EXPECT_FALSE(engine->lastLookupWasPassage());
  EXPECT_EQ(engine->passageOverlayWindow(), nullptr);
  // Any other stored value (or none) lets lookups run.
  UserDefaults::standard().setString("translationHelperEnabled", "false");
  answers.insert("The house is red.", "La casa es roja.");
  engine->handleHotkeyPressed();
  EXPECT_TRUE(engine->lastLookupWasPassage());
}

TEST_F(LookupEngineTest, BlankSelectionTakesTheWordRoad) {
  selection = QString(" \n\t ");
  engine->handleHotkeyPressed();
  EXPECT_EQ(wordLookups, 1);
  EXPECT_FALSE(engine->lastLookupWasPassage());
  EXPECT_TRUE(UsageEventStore::shared().events().empty());

  // With word lookup off nothing happens and the last road is kept.
  selection = QString("The house");
  // This passage first sets lastLookupWasPassage to true, so the press made with word lookup off
  // would be noticed if it changed the flag.
  answers.insert("The house", "La casa");
  engine->handleHotkeyPressed();
  EXPECT_TRUE(engine->lastLookupWasPassage());
  selection.reset();
  UserDefaults::standard().setBool("axWordLookupEnabled", false);
  engine->handleHotkeyPressed();
  EXPECT_EQ(wordLookups, 1);
  EXPECT_TRUE(engine->lastLookupWasPassage());
}

TEST_F(LookupEngineTest, PassageIsTrimmedTranslatedLoggedAndShownLive) {
  selection = QString("  The house is red.\n");
  answers.insert("The house is red.", "La casa es roja.");
  engine->handleHotkeyPressed();
  // Two showings: the placeholder, then the translation.
  ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 2; }));
  EXPECT_EQ(shown, (QStringList{QString::fromUtf8("Translating…"), "La casa es roja."}));
  EXPECT_EQ(requests, QStringList{"en>es:The house is red."});
  const auto& view = engine->passageOverlayWindow()->rootView();
  EXPECT_EQ(view.badge, QString("Live"));
  EXPECT_EQ(view.directionLabel, QString::fromUtf8("EN → ES"));
  EXPECT_EQ(view.source, "The house is red.");
  ASSERT_EQ(ConfusionLogStore::shared().entries().size(), 1u);
  EXPECT_EQ(ConfusionLogStore::shared().entries()[0].appContext, QString("Reader"));
  EXPECT_EQ(UsageEventStore::shared().events().size(), 1u);
  EXPECT_TRUE(ReviewDeckStore::shared().cards().empty());  // auto-save is off by default
}

// Both passages start with "La ", so the text alone would suggest the learning language each time.
// For fr that gives fr>en, but for zh-Hans the language rule turns it into en>zh-Hans.
TEST_F(LookupEngineTest, PassageIsSavedWithItsDirection) {
  UserDefaults::standard().setBool("passageAutoSaveEnabled", true);
  struct Case {
    QString language, passage, request, label;
    DetectedDirection direction;
  } cases[] = {
      {"fr", QString::fromUtf8("La maison est rouge et très grande, avec un jardin qui donne sur la mer."), "fr>en:",
       QString::fromUtf8("FR → EN"), DetectedDirection::TargetToEnglish},
      // Text in an East Asian learning language is always taken as English to it.
      {"zh-Hans", QString::fromUtf8("La casa es roja y muy grande, con un jardín que da al mar."), "en>zh-Hans:",
       QString::fromUtf8("EN → ZH"), DetectedDirection::EnglishToTarget},
  };
  // The deck is not emptied between cases, so it must hold one card after the first and two after
  // the second.
  size_t saved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language.toStdString());
    UserDefaults::standard().setString("targetLanguage", c.language);
    requests.clear();
    selection = c.passage;
    answers.insert(c.passage, "The house is red.");
    engine->handleHotkeyPressed();
    ASSERT_TRUE(test::waitUntil([&] { return ReviewDeckStore::shared().cards().size() == saved + 1; }));
    ++saved;
    // Only the direction prefix is compared; the passage text follows it in the request.
    EXPECT_EQ(requests.first().left(c.request.size()), c.request);
    EXPECT_EQ(engine->passageOverlayWindow()->rootView().directionLabel, c.label);
    const auto card = ReviewDeckStore::shared().cards().back();
    EXPECT_EQ(card.direction, c.direction);
    EXPECT_EQ(card.targetLanguage, c.language);
  }
}

// The first translation takes 150 ms and the second none, so the older result arrives last. It
// must still be logged and saved, but must not replace "segundo" in the panel.
TEST_F(LookupEngineTest, LaterPassageWinsThePanelButBothAreRecorded) {
  UserDefaults::standard().setBool("passageAutoSaveEnabled", true);
  answers.insert("first passage", "primero");
  answers.insert("second passage", "segundo");
  delays.insert("first passage", 150);
  selection = QString("first passage");
  engine->handleHotkeyPressed();
  selection = QString("second passage");
  engine->handleHotkeyPressed();
  ASSERT_TRUE(test::waitUntil([&] { return ConfusionLogStore::shared().entries().size() == 2; }));
  // Leaves time for a late update of the panel by the first passage, which the next check would
  // then catch.
  test::spinFor(50ms);
  EXPECT_EQ(engine->passageOverlayWindow()->rootView().translation, "segundo");
  EXPECT_EQ(ReviewDeckStore::shared().cards().size(), 2u);
  EXPECT_EQ(engine->passageLookupGeneration(), 2);
}

// No answer is scripted, so the translate hook throws. The lookup is still logged, with an empty
// translation, and the panel loses its "Live" badge.
TEST_F(LookupEngineTest, FailureShowsNoTranslationAndLogsAnEmptyTranslation) {
  selection = QString("untranslatable text");
  engine->handleHotkeyPressed();
  ASSERT_TRUE(test::waitUntil([&] { return ConfusionLogStore::shared().entries().size() == 1; }));
  EXPECT_EQ(ConfusionLogStore::shared().entries()[0].translation, "");
  EXPECT_EQ(engine->passageOverlayWindow()->rootView().translation, "No translation found");
  EXPECT_FALSE(engine->passageOverlayWindow()->rootView().badge.has_value());
}

TEST_F(LookupEngineTest, VisiblePanelIsUpdatedInPlace) {
  answers.insert("one two", "uno dos");
  selection = QString("one two");
  engine->handleHotkeyPressed();
  ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 2; }));
  TranslationOverlayWindow* panel = engine->passageOverlayWindow();
  ASSERT_TRUE(panel->isVisible());
  const QRectF frame = panel->frame();
  answers.insert("three four", "tres cuatro");
  selection = QString("three four");
  engine->handleHotkeyPressed();
  // Two showings for each of the two passages make four.
  ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 4; }));
  EXPECT_EQ(engine->passageOverlayWindow(), panel);
  EXPECT_EQ(panel->frame(), frame);
}

// The 60 ms delay opens a gap between the press and the selection's answer. The word must be read
// in that gap, and the road chosen only after it.
TEST_F(LookupEngineTest, RoadIsChosenOnlyOnceTheSelectionHasAnsweredTheWordBeingReadMeanwhile) {
  answers.insert("The house", "La casa");
  struct Case {
    std::optional<QString> selection;
    bool passage;
  } cases[] = {{QString("The house"), true}, {QString(" \n"), false}, {std::nullopt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection.value_or("(none)").toStdString());
    events.clear();
    // All cases share one fixture, so the counters start again for each.
    wordReads = wordLookups = 0;
    scripted = {{c.selection, 60}};
    engine->handleHotkeyPressed();
    // The word was read while the selection is still on its way; nothing is chosen yet.
    EXPECT_EQ(events, QStringList{"word read"});
    ASSERT_TRUE(test::waitUntil([&] { return events.size() >= 3; }));
    const QStringList road{"word read", "selection answered", c.passage ? "passage The house" : "word road"};
    // Only the first three events are compared, because a passage adds another when its
    // translation is shown.
    EXPECT_EQ(events.mid(0, 3), road);
    EXPECT_EQ(engine->lastLookupWasPassage(), c.passage);
    EXPECT_EQ(wordReads, 1);  // the word road takes the read made at the press
    EXPECT_EQ(wordLookups, c.passage ? 0 : 1);
  }
}

// The second press has its empty selection at once but must wait 80 ms for the first, so the
// passage is shown before the word road is taken. The release callback runs after both decisions
// and sees false, the second press's result.
TEST_F(LookupEngineTest, PressesChooseInTheirOrderAndAReleaseWaitsForThem) {
  answers.insert("first passage", "primero");
  // The first press's selection answers after the second's.
  scripted = {{QString("first passage"), 80}, {QString(), 0}};
  engine->handleHotkeyPressed();
  engine->handleHotkeyPressed();
  std::optional<bool> passageAtRelease;
  engine->whenPressesDecided([&] { passageAtRelease = engine->lastLookupWasPassage(); });
  // Neither press has been decided yet: the second already has its answer, but the word road must
  // not overtake the first.
  EXPECT_FALSE(passageAtRelease);
  EXPECT_EQ(wordLookups, 0);
  ASSERT_TRUE(test::waitUntil([&] { return passageAtRelease.has_value(); }));
  ASSERT_TRUE(events.contains("passage first passage") && events.contains("word road"));
  EXPECT_LT(events.indexOf("passage first passage"), events.indexOf("word road"));
  EXPECT_EQ(*passageAtRelease, false);
  // With nothing pending a release is handled at once.
  bool ran = false;
  engine->whenPressesDecided([&] { ran = true; });
  EXPECT_TRUE(ran);
}

// Here the setting is off before the press, so even the early read is skipped, not just the lookup
// that would use it.
TEST_F(LookupEngineTest, WordIsNotReadAtThePressWhenWordLookupsAreOff) {
  UserDefaults::standard().setBool("axWordLookupEnabled", false);
  selection = QString("");
  engine->handleHotkeyPressed();
  EXPECT_EQ(wordReads, 0);
  EXPECT_EQ(wordLookups, 0);
}

}  // namespace
