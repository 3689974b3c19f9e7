/*
 * Drives one HoverController through whole word lookups with its surroundings replaced by lambdas,
 * and checks the cards, the timers, the records and the translation cache that result. A press
 * starts in startWordLookup, which takes a word from the fake reader or fake recognition. The word
 * then goes through the fake tagger and translator, and each card shown is copied into a list.
 * Translations are answered at once from autoAnswer or held in pending until the test answers,
 * which lets a test choose the order of events. The record stores are shared by the process and
 * outlive a controller, so they are reset before each test.
 */
#include <QCoroTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestEnv.h"
#include "lookup/HoverController.h"
#include "platform/core/UserDefaults.h"
#include "records/ConfusionLogStore.h"
#include "records/ReviewDeckStore.h"
#include "records/UsageEventStore.h"

using namespace gm;
using namespace std::chrono_literals;

namespace {

// What the panel was given, card by card.
struct ShownCards {
  // Copies taken as each card is shown, oldest first, so a card that was replaced later can still
  // be checked.
  std::vector<HoverOverlayView> cards;
  // Asks the controller's present window, not the list above. A controller without a window counts
  // as not visible.
  bool visible(const HoverController& c) const { return c.overlayWindow() && c.overlayWindow()->isVisible(); }
};

// Tells its maker when it is destroyed. The owner of the pointer ends the watch by letting go of
// it, and the fake can see that happen.
struct FakeMonitor : KeyEventMonitor {
  std::function<void()> onDestroy;
  ~FakeMonitor() override {
    if (onDestroy) onDestroy();
  }
};

// Keeps the controller's key handler so that a test can send key events by calling it. There is
// one slot: the latest installation overwrites it, and destroying a monitor empties it. The fake
// must outlive its monitors, because their onDestroy writes to it.
struct FakeMonitors : KeyEventMonitors {
  GlobalKeyHandler global;
  int installed = 0;
  std::unique_ptr<KeyEventMonitor> addGlobalMonitor(quint64, GlobalKeyHandler h) override {
    global = std::move(h);
    ++installed;
    auto m = std::make_unique<FakeMonitor>();
    m->onDestroy = [this] { global = nullptr; };
    return m;
  }
  // No local monitor is handed out, so key events reach the controller through the global handler
  // alone.
  std::unique_ptr<KeyEventMonitor> addLocalMonitor(quint64, LocalKeyHandler) override { return nullptr; }
};

// A translation the test answers when it wants to.
struct PendingTranslation {
  QString text, from, to;
  // A string completes the translation; nullopt makes the waiting translate call throw, as a
  // failed translation does.
  std::function<void(std::optional<QString>)> answer;
};

// Builds a controller on fakes whose default is a plain successful reading: "house" in "The house
// is red.", translated from English to French. The lambdas read the fixture's fields when they are
// called, so a test can change the word, the grant or the hotkey between presses. Replacing a
// lambda itself is followed by building a new controller.
class HoverControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare whole store sizes, such as one log entry after one lookup, so records left
    // by an earlier test would break them.
    ConfusionLogStore::resetShared();
    ReviewDeckStore::resetShared();
    UsageEventStore::resetShared();
    UserDefaults::standard().setString("targetLanguage", "fr");
    UserDefaults::standard().setBool("axWordLookupEnabled", true);
    UserDefaults::standard().registerDefaults({{"ocrFallbackEnabled", true}});
    env.mouseLocation = [] { return QPointF(500, 500); };
    // Completes before returning, so the reader's answer is already in the controller's hands when
    // startWordLookup returns.
    env.inspectWordUnderCursor = [this](double, double, HoverController::WordCompletion c) {
      ++inspections;
      c(readerWord, readerSentence);
    };
    env.screenRecordingGranted = [this] { return granted; };
    env.captureImageAroundCursor = [](double, double, HoverController::ImageCompletion c) { c(QImage(10, 10, QImage::Format_RGB32)); };
    env.recognizeNearestWord = [this](std::optional<QImage>, const QString&, HoverController::WordCompletion c) {
      c(ocrWord, ocrLine);
    };
    // The hotkey's modifier value, 2048, is the one carbonModifiers gives below when bit 19 of the
    // flags is set. The two must agree for a held hotkey to be told from a released one.
    env.currentHotkey = [this] { return std::pair<quint32, quint32>{hotkeyCode, 2048}; };
    env.carbonModifiers = [](quint64 flags) -> quint32 { return (flags & (1ull << 19)) ? 2048 : 0; };
    env.keyMonitors = &monitors;
    env.accessibilityTrusted = [this] { return trusted; };
    // Just the word "maison" is taken for the learning language; other text is looked up from
    // English.
    env.looksLikeTargetLanguage = [](const QString& t, const QString&) { return t == "maison"; };
    env.lexicalClass = [](QString, TextRange) -> QCoro::Task<std::optional<LexicalClass>> {
      co_return LexicalClass::Noun;
    };
    env.translate = [this](QString text, QString from, QString to) -> QCoro::Task<QString> {
      // Counted before the branches, so answered, failing and still pending requests all show up
      // in the total.
      ++translations;
      // A text that is missing here waits for the test, while a text stored with nullopt fails at
      // once. That is why contains is asked before the value is read.
      if (autoAnswer.contains(text)) {
        const auto a = autoAnswer.value(text);
        if (!a) throw std::runtime_error("no translation");
        co_return *a;
      }
      // Wait for the test to answer.
      auto result = std::make_shared<std::optional<std::optional<QString>>>();
      // The outer optional says whether an answer has come, the inner one whether it holds a
      // translation. The shared pointer keeps the slot alive for both sides, even after pending is
      // cleared.
      pending.push_back({text, from, to, [result](std::optional<QString> r) { *result = r; }});
      while (!result->has_value()) co_await QCoro::sleepFor(5ms);
      // One star reaches the outer optional, two the inner one, and three the string.
      if (!**result) throw std::runtime_error("no translation");
      co_return ***result;
    };
    env.frontmostApplicationName = [] { return std::optional<QString>("Editor"); };
    env.recordSuccessfulLookup = [this](const QString& w, const QString&, const QString&, DetectedDirection) {
      milestones.append(w);
    };
    env.prepareSentenceTranslation = [this](const QString& from, const QString& to) {
      preparedSentences.append(from + ">" + to);
    };
    // Shorter than the 60 ms of settle(), so a request for an example has time to go out while a
    // test settles.
    env.examplePauseMs = 20;
    controller = std::make_unique<HoverController>(env);
    // The view is copied at the signal, because the same window goes on to show later cards.
    QObject::connect(controller.get(), &HoverController::cardShown, [this] {
      shown.cards.push_back(controller->overlayWindow()->rootView());
    });
  }

  void TearDown() override {
    // The controller goes first, by hand. Left to the destructor, it would be destroyed after
    // monitors, shown and the other fields declared below it, which its callbacks use.
    controller.reset();
    // Runs the event loop past the translator's 5 ms poll, so work already under way can wind down
    // while the fixture still exists.
    test::spinFor(std::chrono::milliseconds(20));
  }

  const std::vector<HoverOverlayView>& cards() const { return shown.cards; }
  bool panelVisible() const { return shown.visible(*controller); }

  std::vector<HoverOverlayView::State::Kind> kinds() const {
    std::vector<HoverOverlayView::State::Kind> out;
    for (const auto& c : shown.cards) out.push_back(c.state.kind);
    return out;
  }
  // Long enough for the 20 ms example pause and several 5 ms polls. Tests use it to show that
  // nothing further happens, and waitUntil where something must.
  void settle() { test::spinFor(60ms); }

  test::ScopedHome home;
  test::LogCapture log;
  test::FixedClock clock{7.0e8};
  HoverController::Environment env;
  std::unique_ptr<HoverController> controller;
  ShownCards shown;
  FakeMonitors monitors;
  std::optional<QString> readerWord = QString("house");
  std::optional<QString> readerSentence = QString("The house is red.");
  // Empty by default, so recognition finds nothing unless a test sets a word.
  std::optional<QString> ocrWord, ocrLine;
  bool granted = true;
  bool trusted = true;
  quint32 hotkeyCode = 49;
  int inspections = 0;
  int translations = 0;
  // A nullopt value stands for a translation that fails, not for one that is missing.
  QHash<QString, std::optional<QString>> autoAnswer;
  std::vector<PendingTranslation> pending;
  QStringList milestones;
  QStringList preparedSentences;
};

using Kind = HoverOverlayView::State::Kind;
using State = HoverOverlayView::State;

// Compares the state's own fields. The part of speech, the example and the direction label belong
// to the view and are checked separately.
bool sameState(const State& a, const State& b) {
  return a.kind == b.kind && a.source == b.source && a.translation == b.translation && a.context == b.context;
}

// The safety timer covers a release that does not arrive; the hold timer replaces it on release.
// The expected safety times fit ten times the duration with a floor of 60000: 8 s gives 80000,
// while 3 s stays at 60000. The hold is what remains of the duration since the press: 3 s released
// after 1 s leaves 2000. A missing or zero duration acts as 5 s, so a release after 2 s leaves
// 3000.
TEST_F(HoverControllerTest, TimersFollowTheOverlayDuration) {
  struct Case {
    std::optional<double> duration;
    int safetyMs;
    double releaseAfter;
    std::optional<int> holdMs;  // none: hidden at once
  } cases[] = {
      {std::nullopt, 60000, 2, 3000},
      {0.0, 60000, 2, 3000},
      {3.0, 60000, 1, 2000},
      {8.0, 80000, 10, std::nullopt},
  };
  autoAnswer.insert("house", QString("maison"));
  autoAnswer.insert("The house is red.", QString("La maison est rouge."));
  for (const auto& c : cases) {
    if (c.duration) {
      UserDefaults::standard().setDouble("wordOverlayDurationSeconds", *c.duration);
    } else {
      // Removed rather than set to zero, since the unset case and the 0.0 case are tested apart.
      UserDefaults::standard().removeObject("wordOverlayDurationSeconds");
    }
    controller->startWordLookup();
    EXPECT_EQ(controller->wordModeTimerIntervalMs(), c.safetyMs);
    // The remaining time is worked out from this clock, so the test moves it by whole seconds
    // without waiting.
    clock.advance(c.releaseAfter);
    controller->hotkeyReleased();
    if (c.holdMs) {
      EXPECT_EQ(controller->wordModeTimerIntervalMs(), *c.holdMs);
      EXPECT_TRUE(panelVisible());
      controller->dismissOverlay();
    } else {
      // With 8 s asked for and 10 s already gone nothing is left to hold, so the panel closes
      // without a timer.
      EXPECT_FALSE(controller->wordModeTimerIntervalMs().has_value());
      EXPECT_FALSE(panelVisible());
    }
    // Lets this case's lookup finish before the next press changes the timers again.
    settle();
  }
}

TEST_F(HoverControllerTest, SecondReleaseAndKeyReleaseWatch) {
  autoAnswer.insert("house", QString("maison"));
  controller->startWordLookup();
  ASSERT_EQ(monitors.installed, 1);
  ASSERT_TRUE(monitors.global);
  // Option let go while Space is still down counts as the release.
  KeyEvent optionUp{KeyEventType::FlagsChanged, 58, 0, 64, false};
  // Neither 0 nor 64 has bit 19 set, so carbonModifiers gives 0 instead of the hotkey's 2048, and
  // the controller takes the modifier as released.
  monitors.global(optionUp);
  settle();
  EXPECT_FALSE(controller->hotkeyHeld());
  EXPECT_FALSE(controller->hasKeyReleaseMonitor());
  const auto hold = controller->wordModeTimerIntervalMs();
  ASSERT_TRUE(hold.has_value());
  // The hotkey's own release arrives afterwards: no effect.
  clock.advance(1);
  // The clock has moved by 1 s, so a second calculation would give a hold 1000 ms shorter. An
  // unchanged interval shows that the second release was ignored.
  controller->hotkeyReleased();
  EXPECT_EQ(controller->wordModeTimerIntervalMs(), hold);
}

// With this key code there is no key to watch, so the release has to come through hotkeyReleased.
// The clock has not moved since the press, which leaves the full default hold of 5000.
TEST_F(HoverControllerTest, ModifierOnlyHotkeyHasNoReleaseWatch) {
  hotkeyCode = 0xFFFFFFFF;
  autoAnswer.insert("house", QString("maison"));
  controller->startWordLookup();
  EXPECT_EQ(monitors.installed, 0);
  controller->hotkeyReleased();
  EXPECT_EQ(controller->wordModeTimerIntervalMs(), 5000);
}

// Follows one lookup from the first card to the cache, answering the word and the sentence by hand
// so that the state between the two can be checked.
TEST_F(HoverControllerTest, UncachedWordIsTranslatedRecordedAndCachedWithItsExample) {
  controller->startWordLookup();
  ASSERT_TRUE(test::waitUntil([&] { return pending.size() == 1; }));
  EXPECT_EQ(pending[0].text, "house");
  EXPECT_EQ(pending[0].from, "en");
  EXPECT_EQ(pending[0].to, "fr");
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::Unmatched, Kind::Translating}));
  // The usage event is written when the lookup starts, before any translation is back. The stale
  // lookups further down rely on this.
  EXPECT_EQ(UsageEventStore::shared().events().size(), 1u);
  pending[0].answer(QString("maison"));
  // The second request is the sentence. Its arrival marks the point where the word's result is
  // finished and the example is not.
  ASSERT_TRUE(test::waitUntil([&] { return pending.size() == 2; }));
  // The result is shown and recorded before the example is asked for.
  EXPECT_TRUE(sameState(cards().back().state, State::liveLookup("house", "maison")));
  EXPECT_EQ(cards().back().partOfSpeech, QString("n."));
  EXPECT_EQ(cards().back().directionLabel, QString::fromUtf8("EN → FR"));
  ASSERT_EQ(ConfusionLogStore::shared().entries().size(), 1u);
  EXPECT_EQ(ConfusionLogStore::shared().entries()[0].appContext, QString("Editor"));
  ASSERT_EQ(ReviewDeckStore::shared().cards().size(), 1u);
  EXPECT_EQ(milestones, QStringList{"house"});
  // The entry is stored once the example is settled, so a word whose example is still awaited is
  // not in the cache yet.
  EXPECT_TRUE(controller->liveTranslationCache().isEmpty());

  EXPECT_EQ(pending[1].text, "The house is red.");
  // The sentence's translators were asked to start before the pause.
  EXPECT_EQ(preparedSentences, QStringList{"en>fr"});
  pending[1].answer(QString("La maison est rouge."));
  ASSERT_TRUE(test::waitUntil([&] { return controller->liveTranslationCache().size() == 1; }));
  const auto cached = controller->liveTranslationCache().value(
      HoverController::cacheKey(DetectedDirection::EnglishToTarget, "fr", "house"));
  EXPECT_EQ(cached.translation, "maison");
  // The cached example is the sentence and its translation on two lines, and the card on screen is
  // updated to the same text.
  EXPECT_EQ(cached.exampleSentence, QString("The house is red.\nLa maison est rouge."));
  EXPECT_EQ(cards().back().exampleSentence, cached.exampleSentence);

  // The same word again: answered from the cache, with all four records.
  controller->startWordLookup();
  settle();
  // Still the two requests of the first press: neither the word nor its sentence is translated
  // again.
  EXPECT_EQ(translations, 2);
  EXPECT_EQ(cards().back().exampleSentence, cached.exampleSentence);
  EXPECT_EQ(UsageEventStore::shared().events().size(), 2u);
  // A repeat raises the count of the existing log entry, and the review deck likewise keeps its
  // single card, while usage events and milestones grow with each press.
  EXPECT_EQ(ConfusionLogStore::shared().entries()[0].seenCount, 2);
  EXPECT_EQ(ReviewDeckStore::shared().cards().size(), 1u);
  EXPECT_EQ(milestones.size(), 2);
}

TEST_F(HoverControllerTest, CacheKeysKeepCaseAndDirection) {
  EXPECT_EQ(HoverController::cacheKey(DetectedDirection::EnglishToTarget, "fr", "House"), "englishToTarget:fr:House");
  // Keys use the word as it was read, so "House" and "house" are cached apart and each gets its
  // own translation.
  EXPECT_NE(HoverController::cacheKey(DetectedDirection::EnglishToTarget, "fr", "House"),
            HoverController::cacheKey(DetectedDirection::EnglishToTarget, "fr", "house"));
  EXPECT_EQ(HoverController::cacheKey(DetectedDirection::TargetToEnglish, "zh-Hans", "银行"), QString::fromUtf8("targetToEnglish:zh-Hans:银行"));
}

// Two ways to have no example: a sentence of two words, and a word looked up from the learning
// language, whatever its sentence. In both cases the word is cached without a second request.
TEST_F(HoverControllerTest, NoExampleForShortSentencesOrLearningLanguageWords) {
  autoAnswer.insert("house", QString("maison"));
  autoAnswer.insert("maison", QString("house"));
  readerSentence = QString("I house");
  controller->startWordLookup();
  ASSERT_TRUE(test::waitUntil([&] { return controller->liveTranslationCache().size() == 1; }));
  EXPECT_EQ(translations, 1);
  controller->dismissOverlay();

  readerWord = QString("maison");
  // Longer than the sentence above, so its length is not what rules the example out; the direction
  // is.
  readerSentence = QString("La maison est rouge.");
  controller->startWordLookup();
  ASSERT_TRUE(test::waitUntil([&] { return controller->liveTranslationCache().size() == 2; }));
  EXPECT_EQ(translations, 2);
  EXPECT_TRUE(preparedSentences.isEmpty());  // no example, nothing to start
  // The fake tagger answers Noun for any text, so the missing label comes from the direction and
  // not from the tagger.
  EXPECT_FALSE(cards().back().partOfSpeech.has_value());
  EXPECT_EQ(cards().back().directionLabel, QString::fromUtf8("FR → EN"));
  EXPECT_EQ(ReviewDeckStore::shared().cards().back().direction, DetectedDirection::TargetToEnglish);
}

TEST_F(HoverControllerTest, EmptyExampleIsRetriedOnceThenLeftOut) {
  readerWord = QString("Cats");
  readerSentence = QString("the cat sat");
  autoAnswer.insert("Cats", QString("Chats"));
  // Spaces alone count as an empty translation, which triggers the retry. The retry gets the same
  // answer, and the example is given up.
  autoAnswer.insert("the cat sat", QString("  "));
  controller->startWordLookup();
  // A failed example does not cost the word its cache entry; it is stored without one.
  ASSERT_TRUE(test::waitUntil([&] { return controller->liveTranslationCache().size() == 1; }));
  EXPECT_EQ(translations, 3);  // the word, the sentence, the retry
  EXPECT_FALSE(controller->liveTranslationCache().begin()->exampleSentence.has_value());
}

// A second press makes the first lookup stale. Its late answer must not reach the log or the
// cache, but its usage event was already written, so two events remain.
TEST_F(HoverControllerTest, StaleResultIsDroppedButItsUsageEventStays) {
  controller->startWordLookup();
  ASSERT_TRUE(test::waitUntil([&] { return pending.size() == 1; }));
  readerWord = QString("car");
  // Without a sentence the second lookup asks for its word alone, so pending[1] is certain to be
  // "car".
  readerSentence.reset();
  controller->startWordLookup();
  ASSERT_TRUE(test::waitUntil([&] { return pending.size() == 2; }));
  pending[0].answer(QString("maison"));
  settle();
  EXPECT_TRUE(ConfusionLogStore::shared().entries().empty());
  EXPECT_TRUE(controller->liveTranslationCache().isEmpty());
  EXPECT_EQ(UsageEventStore::shared().events().size(), 2u);
  pending[1].answer(QString("voiture"));
  ASSERT_TRUE(test::waitUntil([&] { return ConfusionLogStore::shared().entries().size() == 1; }));
  EXPECT_EQ(ConfusionLogStore::shared().entries()[0].word, "car");
}

// The tagger answers slowly for the first word only, so a second press lands while the first word waits.
TEST_F(HoverControllerTest, WordWaitingForItsTaggerNeverTakesOverANewerPress) {
  // Returns 0 for a word not logged yet, so the differences taken below also work for a first
  // sighting.
  const auto seen = [](const QString& word) -> qint64 {
    for (const auto& e : ConfusionLogStore::shared().entries())
      if (e.word == word) return e.seenCount;
    return 0;
  };
  // The order of the cases matters: the second one puts "house" into the shared review deck, and
  // the first one requires that it is not there.
  struct Case {
    const char* name;
    bool houseCached;
    QStringList milestones;  // in order
    qint64 houseLogged;      // new confusion-log sightings of the stale word
  } cases[] = {
      // The stale miss keeps only its usage event.
      {"miss", false, {"car"}, 0},
      // The stale cache hit has recorded at once, as a hit does, and never touches the panel.
      {"hit", true, {"house", "car"}, 1},
  };
  env.lexicalClass = [](QString text, TextRange) -> QCoro::Task<std::optional<LexicalClass>> {
    // The delay depends on the text being tagged, so "house" is held back for 200 ms both alone
    // and inside "A house here."
    if (text.contains("house")) co_await QCoro::sleepFor(200ms);
    co_return LexicalClass::Noun;
  };
  autoAnswer.insert("house", QString("maison"));
  autoAnswer.insert("car", QString("voiture"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a sentence there is no example to wait for, so the priming lookup below goes into
    // the cache as soon as the word is done.
    readerWord = QString("house");
    readerSentence.reset();
    controller = std::make_unique<HoverController>(env);
    // The fixture's connection ended with the old controller, so a new one is needed or no cards
    // would be collected.
    QObject::connect(controller.get(), &HoverController::cardShown,
                     [this] { shown.cards.push_back(controller->overlayWindow()->rootView()); });
    if (c.houseCached) {
      controller->startWordLookup();
      ASSERT_TRUE(test::waitUntil([&] { return controller->liveTranslationCache().size() == 1; }));
      controller->dismissOverlay();
    }
    // Priming has already added a milestone and cards for "house"; the checks below are about the
    // two presses that follow.
    milestones.clear();
    shown.cards.clear();
    // Another text: the word is tagged again there.
    readerSentence = QString("A house here.");
    // The stores keep what earlier cases and the priming wrote, so they are compared by
    // difference.
    const size_t events = UsageEventStore::shared().events().size();
    const int houseBefore = seen("house"), carBefore = seen("car");

    controller->startWordLookup();
    // Well under the tagger's 200 ms, so the next press lands while "house" is still waiting.
    test::spinFor(50ms);
    readerWord = QString("car");
    controller->startWordLookup();
    ASSERT_TRUE(test::waitUntil([&] { return milestones.contains("car"); }));
    // At most 150 ms of the first tagger's delay remain, so its answer has come by the end of this
    // wait and any late effect would show.
    test::spinFor(300ms);  // the first word's tagger has answered

    EXPECT_EQ(milestones, c.milestones);
    EXPECT_EQ(UsageEventStore::shared().events().size(), events + 2);
    EXPECT_EQ(seen("house") - houseBefore, c.houseLogged);
    EXPECT_EQ(seen("car") - carBefore, 1);
    EXPECT_TRUE(sameState(controller->overlayWindow()->rootView().state, State::liveLookup("car", "voiture")));
    // Looks at each card since the first press, because a stale card shown briefly and then
    // replaced would escape the check above.
    for (const auto& card : cards())
      EXPECT_FALSE(card.state.kind == Kind::LiveLookup && card.state.source == "house");
    // In the hit case the priming lookup put "house" into both places, so these checks hold for
    // the miss alone.
    if (!c.houseCached) {
      for (const auto& card : ReviewDeckStore::shared().cards()) EXPECT_NE(card.sourceText, "house");
      EXPECT_FALSE(controller->liveTranslationCache().contains(
          HoverController::cacheKey(DetectedDirection::EnglishToTarget, "fr", "house")));
    }
    controller->dismissOverlay();
  }
}

// The tagger and the translator run side by side, and the result card needs both. The part of
// speech is kept for the same word in the same sentence, so a repeat shows its card without
// another tagging.
TEST_F(HoverControllerTest, TaggerIsNeitherWaitedForBeforeTheTranslationNorAskedTwice) {
  int taggings = 0;
  env.lexicalClass = [&taggings](QString, TextRange) -> QCoro::Task<std::optional<LexicalClass>> {
    ++taggings;
    co_await QCoro::sleepFor(300ms);
    co_return LexicalClass::Noun;
  };
  autoAnswer.insert("house", QString("maison"));
  autoAnswer.insert("The house is red.", QString("La maison est rouge."));
  controller = std::make_unique<HoverController>(env);
  QObject::connect(controller.get(), &HoverController::cardShown,
                   [this] { shown.cards.push_back(controller->overlayWindow()->rootView()); });
  controller->startWordLookup();
  // Far shorter than the tagger's 300 ms, so what is seen next cannot depend on its answer.
  test::spinFor(50ms);
  // The translation is asked for while the tagger is still busy.
  EXPECT_GE(translations, 1);
  // The word's translation is answered at once, yet the last card is still Translating: the result
  // card waits for the part of speech.
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::Unmatched, Kind::Translating}));
  ASSERT_TRUE(test::waitUntil([&] { return controller->liveTranslationCache().size() == 1; }));
  EXPECT_EQ(cards().back().partOfSpeech, QString("n."));

  // The same word in the same sentence: answered from the cache with the part of speech already known.
  controller->dismissOverlay();
  shown.cards.clear();
  controller->startWordLookup();
  ASSERT_TRUE(test::waitUntil([&] { return !cards().empty(); }));
  // Would be 2 if the repeated press had asked the tagger again.
  EXPECT_EQ(taggings, 1);
  EXPECT_EQ(cards().back().state.kind, Kind::LiveLookup);
  EXPECT_EQ(cards().back().partOfSpeech, QString("n."));
}

// The tagger answers when the test says so.
TEST_F(HoverControllerTest, ACacheHitRecordsAtOnceAndOnlyItsCardWaitsForTheTagger) {
  // Starts as true so that the priming lookup passes straight through; it is set to false later to
  // hold the tagger back. The pointer is shared between the test and the lambda.
  auto tagged = std::make_shared<bool>(true);
  env.lexicalClass = [tagged](QString, TextRange) -> QCoro::Task<std::optional<LexicalClass>> {
    while (!*tagged) co_await QCoro::sleepFor(5ms);
    // A verb here, so the "v." expected at the end can only come from this tagger and not from the
    // fixture's noun.
    co_return LexicalClass::Verb;
  };
  controller = std::make_unique<HoverController>(env);
  QObject::connect(controller.get(), &HoverController::cardShown,
                   [this] { shown.cards.push_back(controller->overlayWindow()->rootView()); });
  autoAnswer.insert("house", QString("maison"));
  readerSentence.reset();
  controller->startWordLookup();
  ASSERT_TRUE(test::waitUntil([&] { return controller->liveTranslationCache().size() == 1; }));
  controller->dismissOverlay();
  *tagged = false;
  shown.cards.clear();
  milestones.clear();
  // Taken after the priming lookup, which has already written one record of its own.
  const size_t events = UsageEventStore::shared().events().size();
  const qint64 seen = ConfusionLogStore::shared().entries()[0].seenCount;

  // The same word in a sentence: tagged anew there.
  readerSentence = QString("I house them.");
  controller->startWordLookup();
  settle();
  // The one request comes from priming; the hit adds none, neither for the word nor for the
  // sentence.
  EXPECT_EQ(translations, 1);  // none for the hit
  EXPECT_EQ(UsageEventStore::shared().events().size(), events + 1);
  EXPECT_EQ(ConfusionLogStore::shared().entries()[0].seenCount, seen + 1);
  EXPECT_EQ(milestones, QStringList{"house"});
  EXPECT_EQ(ReviewDeckStore::shared().cards().size(), 1u);
  // The records above are complete while the tagger is still held, but the result card must not be
  // out yet.
  for (const auto& card : cards()) EXPECT_NE(card.state.kind, Kind::LiveLookup);

  *tagged = true;
  ASSERT_TRUE(test::waitUntil([&] { return !cards().empty(); }));
  EXPECT_TRUE(sameState(cards().back().state, State::liveLookup("house", "maison")));
  EXPECT_EQ(cards().back().partOfSpeech, QString("v."));
  // Still one milestone: the late card shows the result without recording it a second time.
  EXPECT_EQ(milestones, QStringList{"house"});
}

// Two presses on the same word before its first translation is back: each is a lookup.
TEST_F(HoverControllerTest, TwoPressesOnTheSameWordBothCountWhicheverAnswerComesFirst) {
  // Each order gets its own word. A word used twice would be a cache hit in the second case, and
  // its log count would not start from zero.
  const struct {
    const char* word;
    bool firstAnswersFirst;
  } cases[] = {{"house", true}, {"car", false}};
  readerSentence.reset();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    readerWord = QString(c.word);
    // Starts the numbering afresh, so that 0 is this case's first press and 1 its second.
    pending.clear();
    milestones.clear();
    const size_t events = UsageEventStore::shared().events().size();
    controller->startWordLookup();
    ASSERT_TRUE(test::waitUntil([&] { return pending.size() == 1; }));
    controller->startWordLookup();
    ASSERT_TRUE(test::waitUntil([&] { return pending.size() == 2; }));
    // Settling between the two answers lets one lookup finish completely before the other gets its
    // translation.
    pending[c.firstAnswersFirst ? 0 : 1].answer(QString("answer"));
    settle();
    pending[c.firstAnswersFirst ? 1 : 0].answer(QString("answer"));
    settle();

    EXPECT_EQ(UsageEventStore::shared().events().size(), events + 2);
    ASSERT_FALSE(ConfusionLogStore::shared().entries().empty());
    EXPECT_EQ(ConfusionLogStore::shared().entries().back().word, c.word);
    // The first press is outdated by the second but asks for the same word, so it counts too,
    // unlike a press followed by a different word.
    EXPECT_EQ(ConfusionLogStore::shared().entries().back().seenCount, 2);
    EXPECT_EQ(ReviewDeckStore::shared().cards().back().sourceText, c.word);
    EXPECT_EQ(milestones, QStringList({c.word, c.word}));
    EXPECT_TRUE(controller->liveTranslationCache().contains(
        HoverController::cacheKey(DetectedDirection::EnglishToTarget, "fr", c.word)));
    EXPECT_TRUE(sameState(controller->overlayWindow()->rootView().state, State::liveLookup(c.word, "answer")));
    controller->dismissOverlay();
  }
  // One card for each of the two words, although four lookups were made.
  EXPECT_EQ(ReviewDeckStore::shared().cards().size(), 2u);
}

TEST_F(HoverControllerTest, TheWordRoadStartsTheTagger) {
  int warmUps = 0;
  env.warmUpLexicalTagger = [&warmUps] { ++warmUps; };
  autoAnswer.insert("house", QString("maison"));
  controller = std::make_unique<HoverController>(env);
  // Building the controller must not start the tagger; the first press does.
  EXPECT_EQ(warmUps, 0);
  controller->startWordLookup();
  // Checked before the event loop runs again, so the warm-up has to happen inside startWordLookup
  // itself.
  EXPECT_EQ(warmUps, 1);
  // Lets the lookup finish while warmUps, which the lambda holds by reference, still exists.
  settle();
}

// The nullopt makes translate throw. The controller turns that into an unmatched card and a log
// entry with an empty translation, and writes no review card, milestone or cache entry, so a later
// press can try again.
TEST_F(HoverControllerTest, FailedTranslationShowsUnmatchedAndLogsAnEmptyTranslation) {
  autoAnswer.insert("house", std::nullopt);
  controller->startWordLookup();
  ASSERT_TRUE(test::waitUntil([&] { return ConfusionLogStore::shared().entries().size() == 1; }));
  EXPECT_EQ(ConfusionLogStore::shared().entries()[0].translation, "");
  EXPECT_TRUE(sameState(cards().back().state, State::unmatched("house")));
  EXPECT_TRUE(ReviewDeckStore::shared().cards().empty());
  EXPECT_TRUE(milestones.isEmpty());
  EXPECT_TRUE(controller->liveTranslationCache().isEmpty());
}

// The no-label card comes first and recognition follows it. The translation is made to fail so
// that the last card shows where the word came from: ocrUnmatched rather than unmatched.
TEST_F(HoverControllerTest, NoWordFallsBackToRecognitionWhenAllowed) {
  readerWord.reset();
  readerSentence.reset();
  ocrWord = QString("house");
  ocrLine = QString("a red house");
  autoAnswer.insert("house", std::nullopt);
  controller->startWordLookup();
  ASSERT_TRUE(test::waitUntil([&] { return ConfusionLogStore::shared().entries().size() == 1; }));
  EXPECT_EQ(cards().front().state.kind, Kind::NoLabel);
  EXPECT_EQ(cards().front().directionLabel, QString::fromUtf8("EN → FR"));
  EXPECT_TRUE(sameState(cards().back().state, State::ocrUnmatched("house")));

  // Without the grant the no-label card stays.
  controller->dismissOverlay();
  // Read at the time of the press, so the same controller sees the grant disappear.
  granted = false;
  shown.cards.clear();
  controller->startWordLookup();
  settle();
  EXPECT_EQ(kinds(), std::vector<Kind>{Kind::NoLabel});
}

TEST_F(HoverControllerTest, TurningWordLookupOffClosesThePanel) {
  autoAnswer.insert("house", QString("maison"));
  // Other tests press without this call; here the controller has to be started, because the test
  // depends on it following a settings change.
  controller->start();
  controller->startWordLookup();
  settle();
  EXPECT_TRUE(panelVisible());
  UserDefaults::standard().setBool("axWordLookupEnabled", false);
  // No event loop runs after setBool, so the panel must already be closed when that call returns.
  EXPECT_FALSE(panelVisible());
  EXPECT_FALSE(controller->isLookupOpen());
}

TEST_F(HoverControllerTest, SecondPressReusesThePanelAndKeepsItsCard) {
  autoAnswer.insert("house", QString("maison"));
  controller->startWordLookup();
  settle();
  const size_t before = shown.cards.size();
  HoverOverlayWindow* first = controller->overlayWindow();
  controller->startWordLookup();
  EXPECT_EQ(controller->overlayWindow(), first);
  // Checked without running the event loop. The old result stays on screen in the meantime, so the
  // panel does not flicker through earlier states.
  EXPECT_EQ(shown.cards.size(), before);  // nothing shown until the new answer arrives
  EXPECT_EQ(first->rootView().state.kind, Kind::LiveLookup);
  // The generation goes up by one for each press, two so far.
  EXPECT_EQ(controller->lookupGeneration(), 2);
}

}  // namespace

namespace {

// The language check is remembered per text and language. The second "fr" press must not ask
// again, while "es" must, and there the same word turns into a learning-language word.
TEST_F(HoverControllerTest, ARepeatedWordIsNotRecognisedAgainButTheSameWordInAnotherLanguageIs) {
  QStringList asked;
  env.looksLikeTargetLanguage = [&](const QString& text, const QString& language) {
    asked << language + ":" + text;
    // The answer depends on the language as well, so reusing the French result for Spanish would
    // give the wrong direction and the wrong cache key.
    return text == "casa" && language == "es";
  };
  controller = std::make_unique<HoverController>(env);
  autoAnswer.insert("casa", QString("maison"));
  readerWord = QString("casa");
  readerSentence.reset();
  const struct {
    const char* language;
    DetectedDirection direction;
  } presses[] = {{"fr", DetectedDirection::EnglishToTarget},
                 {"fr", DetectedDirection::EnglishToTarget},
                 {"es", DetectedDirection::TargetToEnglish}};
  for (const auto& press : presses) {
    UserDefaults::standard().setString("targetLanguage", press.language);
    controller->startWordLookup();
    const QString key = HoverController::cacheKey(press.direction, press.language, "casa");
    // On the second press the key is already in the cache, so this returns at once and the settle
    // below gives the press time to finish.
    ASSERT_TRUE(test::waitUntil([&] { return controller->liveTranslationCache().contains(key); })) << press.language;
    settle();
    controller->dismissOverlay();
  }
  // Three presses, two questions.
  EXPECT_EQ(asked, QStringList({"fr:casa", "es:casa"}));
  // The deck keeps both directions of the same word as separate cards, the newer one at the back.
  EXPECT_EQ(ReviewDeckStore::shared().cards().back().direction, DetectedDirection::TargetToEnglish);
  EXPECT_EQ(ReviewDeckStore::shared().cards().front().direction, DetectedDirection::EnglishToTarget);
}

}  // namespace
