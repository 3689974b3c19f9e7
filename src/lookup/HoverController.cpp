/*
 * Carries one word lookup from the hotkey press to the closing of its panel. A press places the
 * panel, arms a timer and a release watch, and raises the lookup generation; the word read then
 * comes back through the event loop to handleLookupResult, which hands it to showLookup or tries
 * screen recognition. showLookup is a coroutine that answers from the cache or translates, records
 * the lookup and redraws the card. After a wait the state may belong to another press, so results
 * are checked against the generation, the open flag and the current word before they are drawn.
 */
#include "lookup/HoverController.h"

#include <QCoroTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "lookup/WordLookupRules.h"
#include "platform/core/Date.h"
#include "platform/core/UserDefaults.h"
#include "records/ConfusionLogStore.h"
#include "records/ReviewDeckStore.h"
#include "records/UsageEventStore.h"

namespace gm {

namespace {
const QString kAxWordLookupEnabled = QStringLiteral("axWordLookupEnabled");
const QString kOcrFallbackEnabled = QStringLiteral("ocrFallbackEnabled");
const QString kWordOverlayDuration = QStringLiteral("wordOverlayDurationSeconds");
const QString kTargetLanguage = QStringLiteral("targetLanguage");
// Must equal HotkeyManager::kModifierOnlyKeyCode: startWordLookup compares the current hotkey with
// it to decide whether a key release can be watched for.
constexpr quint32 kModifierOnlyKeyCode = 0xFFFFFFFFu;

QString directionCaseName(DetectedDirection d) { return rawValue(d); }
}  // namespace

HoverController::HoverController(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)) {
  // The synthesizer stays null when the environment offers no factory; the speech methods test for
  // that, and cards then get no speak action.
  if (env_.makeSynthesizer) synthesizer_ = env_.makeSynthesizer();
}

HoverController::~HoverController() {
  // Cut here because the QObject base would drop these connections only after the members are
  // destroyed, and a signal in between would reach a half-destroyed controller.
  for (const auto& c : cancellables_) disconnect(c);
}

QString HoverController::cacheKey(DetectedDirection direction, const QString& targetLanguage, const QString& word) {
  // The word comes last, so a colon inside it cannot shift the two parts before it.
  return directionCaseName(direction) + u':' + targetLanguage + u':' + word;
}

std::optional<QString> HoverController::storedTargetLanguageCode() const {
  // Passes on a missing setting as none, in which case resultCard asks for no reading.
  return UserDefaults::standard().stringForKey(kTargetLanguage);
}

// ---- Enabled state

void HoverController::start() {
  QPointer<HoverController> self(this);
  // Meant to be called once: a second call would add both connections again, and a change would
  // then refresh twice.
  if (env_.onAccessibilityTrustChanged) {
    cancellables_.append(env_.onAccessibilityTrustChanged(this, [self] {
      if (self) self->refreshEnabledState();
    }));
  }
  cancellables_.append(connect(&UserDefaults::standard(), &UserDefaults::changed, this, [self] {
    if (self) self->refreshEnabledState();
  }));
  // The signals report later changes only, so the state at startup is read here.
  refreshEnabledState();
}

// Lookup counts as enabled when the setting is on and accessibility is trusted; a missing trust
// callback counts as untrusted. Turning enabled needs no work here, while turning disabled closes
// an open panel at once.
void HoverController::refreshEnabledState() {
  const bool trusted = env_.accessibilityTrusted ? env_.accessibilityTrusted() : false;
  const bool enabled = UserDefaults::standard().boolForKey(kAxWordLookupEnabled) && trusted;
  if (!enabled) {
    dismissOverlay();
    lastLoggedText_.reset();
  }
}

// ---- Timers and the key-release watch

void HoverController::startTimer(double seconds, std::function<void()> action) {
  // One timer serves two roles, the safety limit while the key is held and the remaining display
  // time after release, so starting one must end the other.
  stopTimer();
  wordModeTimer_ = std::make_unique<QTimer>();
  wordModeTimer_->setSingleShot(true);
  wordModeTimer_->setTimerType(Qt::PreciseTimer);
  // QTimer takes an int of milliseconds: 1.5 seconds gives 1500, a negative time gives 0, and a
  // very long one stops at INT_MAX instead of overflowing.
  const double ms = std::clamp(seconds * 1000.0, 0.0, static_cast<double>(INT_MAX));
  wordModeTimer_->setInterval(static_cast<int>(std::llround(ms)));
  QPointer<HoverController> self(this);
  connect(wordModeTimer_.get(), &QTimer::timeout, this, [self, action = std::move(action)] {
    if (self) action();
  });
  wordModeTimer_->start();
}

void HoverController::stopTimer() {
  if (wordModeTimer_) {
    wordModeTimer_->stop();
    // The timer may be the sender of the signal being handled: delete it later.
    wordModeTimer_.release()->deleteLater();
  }
}

std::optional<int> HoverController::wordModeTimerIntervalMs() const {
  if (!wordModeTimer_ || !wordModeTimer_->isActive()) return std::nullopt;
  // This is the full interval the running timer was set to, not a countdown.
  return wordModeTimer_->interval();
}

void HoverController::removeKeyReleaseMonitor() { keyReleaseMonitor_.reset(); }

// ---- The press

HoverController::WordRead HoverController::beginWordRead() {
  // The pointer is sampled once, and the same point later serves the word read, the panel position
  // and the screen capture.
  const QPointF point = env_.mouseLocation ? env_.mouseLocation() : QPointF();
  if (env_.beginWordRead) return {point, env_.beginWordRead(point.x(), point.y())};
  std::function<void(WordCompletion)> deliver;
  if (env_.inspectWordUnderCursor) {
    // The function is copied out of the environment, so the returned call does not depend on the
    // controller still existing. On this road the reading starts when deliver is called, not now.
    deliver = [inspect = env_.inspectWordUnderCursor, point](WordCompletion completion) {
      inspect(point.x(), point.y(), std::move(completion));
    };
  }
  return {point, std::move(deliver)};
}

void HoverController::startWordLookup() { startWordLookup(beginWordRead()); }

void HoverController::startWordLookup(WordRead read) {
  const QPointF point = read.point;
  // The card asks for a voice: the engine opens meanwhile, off this thread.
  if (synthesizer_) synthesizer_->prepare();
  // An English word is tagged: its programs start while the word is read. (They stop
  // again when unused, so only a press that takes the word road starts them.)
  if (env_.warmUpLexicalTagger) env_.warmUpLexicalTagger();

  // The window is created at the first press and reused afterwards; dismissOverlay merely hides
  // it.
  if (!overlayWindow_) overlayWindow_ = std::make_unique<HoverOverlayWindow>();
  overlayWindow_->lastTrackedPoint = point;
  overlayWindow_->position(point);
  if (!overlayWindow_->isVisible()) overlayWindow_->orderFrontRegardless();

  // This label is fixed to the English-first direction because no word is known yet. It appears on
  // the card for a failed read; showLookup builds its own label once the direction is known.
  const QString label = QStringLiteral("EN \u2192 ") + languageTag(storedTargetLanguage());

  lookupStartTime_ = dateNow();
  hotkeyHeld_ = true;

  const double d = UserDefaults::standard().doubleForKey(kWordOverlayDuration);
  // A limit in case no release is ever reported: ten times the display duration, but at least a
  // minute. A duration of 5 gives max(50, 60) = 60 seconds, and 8 gives 80.
  const double safety = d > 0 ? std::max(10.0 * d, 60.0) : 60.0;
  startTimer(safety, [this] {
    hotkeyHeld_ = false;
    dismissOverlay();
  });

  // Needed even though a new watch may be assigned below: for a modifier-only hotkey that block is
  // skipped, and the watch of an earlier press would stay.
  removeKeyReleaseMonitor();
  const auto [keyCode, modifiers] = env_.currentHotkey ? env_.currentHotkey() : std::pair<quint32, quint32>{49, 2048};
  // A modifier-only hotkey gets no watch, since HotkeyManager reports its press and release
  // together when the chord is let go.
  if (keyCode != kModifierOnlyKeyCode && env_.keyMonitors) {
    QPointer<HoverController> self(this);
    auto carbon = env_.carbonModifiers;
    // Key code and mask are captured by value, so changing the hotkey while it is held does not
    // alter what counts as its release.
    keyReleaseMonitor_ = env_.keyMonitors->addGlobalMonitor(
        kKeyUpMask | kFlagsChangedMask, [self, keyCode = keyCode, modifiers = modifiers, carbon](const KeyEvent& e) {
          if (!self) return;
          bool released = false;
          if (e.type == KeyEventType::KeyUp && e.keyCode && *e.keyCode == keyCode) released = true;
          if (e.type == KeyEventType::FlagsChanged && carbon) {
            // Letting go of one required modifier is enough. With mask 6144 and only 2048 still
            // held, 6144 & ~2048 leaves 4096, so the hotkey is released; extra modifiers make no
            // difference.
            if ((modifiers & ~carbon(e.modifierFlags)) != 0) released = true;
          }
          if (!released) return;
          // Queued because the call destroys the monitor, which must not happen inside the
          // monitor's own callback. Key and modifier may both report a release; the held flag lets
          // the first queued call act and stops the second.
          QMetaObject::invokeMethod(
              self.data(),
              [self] {
                if (!self || !self->hotkeyHeld_) return;
                self->removeKeyReleaseMonitor();
                self->hotkeyReleased();
              },
              Qt::QueuedConnection);
        });
  }

  activeDirection_ = true;
  // Raised per press and captured by the callbacks below, so an answer to an earlier press can be
  // told apart. Forgetting the last sent word lets a new press on the same word be looked up
  // again.
  ++lookupGeneration_;
  lastLoggedText_.reset();

  // Without any way to read a word the panel is still up; the release or the safety timer closes
  // it.
  if (!read.deliver) return;
  QPointer<HoverController> self(this);
  const qint64 generation = lookupGeneration_;
  read.deliver([self, generation, label, point](std::optional<QString> word, std::optional<QString> sentence) {
    if (!self) return;
    // Queued even if the reader answers at once, so the result is handled after startWordLookup
    // has returned.
    QMetaObject::invokeMethod(
        self.data(),
        [self, generation, label, point, word, sentence] {
          if (self) self->handleLookupResult(generation, word, sentence, label, point);
        },
        Qt::QueuedConnection);
  });
}

void HoverController::handleLookupResult(qint64 generation, std::optional<QString> word,
                                         std::optional<QString> sentence, QString label, QPointF point) {
  if (generation != lookupGeneration_) return;
  if (word) {
    // The task is not awaited: a QCoro task starts running when called and goes on after its
    // handle is dropped.
    showLookup(*word, sentence, LookupSource::accessibility);
    return;
  }
  // The failure card goes up before recognition is tried, so it simply stays when the fallback is
  // off, not permitted or finds nothing.
  showCard(HoverOverlayView(HoverOverlayView::State::noLabel(), label, std::nullopt, std::nullopt,
                            storedTargetLanguageCode()));

  const bool fallback = UserDefaults::standard().boolForKey(kOcrFallbackEnabled) && env_.screenRecordingGranted &&
                        env_.screenRecordingGranted();
  if (!fallback || !env_.captureImageAroundCursor || !env_.recognizeNearestWord) return;

  const QString language = storedTargetLanguage();
  QPointer<HoverController> self(this);
  auto recognize = env_.recognizeNearestWord;
  env_.captureImageAroundCursor(point.x(), point.y(), [self, generation, language, recognize](std::optional<QImage> image) {
    if (!self) return;
    recognize(std::move(image), language, [self, generation](std::optional<QString> word, std::optional<QString> line) {
      if (!self) return;
      QMetaObject::invokeMethod(
          self.data(),
          [self, generation, word, line] {
            // Recognition may end after another press has begun, hence the second generation test.
            // Whether the panel is still open is left to showLookup, which records differently
            // when it is closed.
            if (!self || self->lookupGeneration_ != generation || !word) return;
            self->showLookup(*word, line, LookupSource::ocr);
          },
          Qt::QueuedConnection);
    });
  });
}

// ---- The release and dismissal

void HoverController::hotkeyReleased() {
  // Makes repeated releases harmless, and also a release that comes after dismissOverlay has
  // cleared the flag.
  if (!hotkeyHeld_) return;
  hotkeyHeld_ = false;
  if (!lookupStartTime_) {
    dismissOverlay();
    return;
  }
  const double stored = UserDefaults::standard().doubleForKey(kWordOverlayDuration);
  const double duration = stored > 0 ? stored : 5.0;
  // Display time counts from the press, not from the release: with a duration of 5, a key held for
  // 2 seconds leaves 3, and one held for 7 leaves 0 and closes the panel at once.
  const double remaining = std::max(duration - (dateNow() - *lookupStartTime_), 0.0);
  stopTimer();
  if (remaining <= 0) {
    dismissOverlay();
    return;
  }
  startTimer(remaining, [this] { dismissOverlay(); });
}

// Safe to repeat. The generation is left alone, so work still running recognises a closed panel by
// activeDirection_ and the cleared current word, not by its number.
void HoverController::dismissOverlay() {
  stopTimer();
  removeKeyReleaseMonitor();
  activeDirection_ = false;
  currentWord_.reset();
  if (overlayWindow_) overlayWindow_->orderOut();
  lookupStartTime_.reset();
  hotkeyHeld_ = false;
}

// ---- Cards

void HoverController::showCard(const HoverOverlayView& card, bool paintNow) {
  // Before the first press there is no window; the card is then dropped and cardShown is not
  // emitted.
  if (!overlayWindow_) return;
  overlayWindow_->showCard(card);
  // Painted now, before the records that follow are written.
  if (paintNow) overlayWindow_->paintNow();
  emit cardShown();
}

std::function<void()> HoverController::speakAction(const QString& text, const QString& locale) {
  // An empty function tells the card that this text cannot be spoken. The voice is looked up again
  // in speak, as it may have changed by the time of the click.
  if (!synthesizer_ || !synthesizer_->voiceWithLanguage(locale)) return {};
  QPointer<HoverController> self(this);
  return [self, text, locale] {
    if (self) self->speak(text, locale);
  };
}

void HoverController::speak(const QString& text, const QString& locale) {
  if (!synthesizer_) return;
  const auto voice = synthesizer_->voiceWithLanguage(locale);
  if (!voice) return;
  SpeechUtterance utterance;
  utterance.text = text;
  utterance.voice = *voice;
  // Voices that cannot read Han characters speak the reading instead.
  if (env_.readingHint) {
    if (locale == u"zh-CN") utterance.reading = env_.readingHint(text, QStringLiteral("zh-Hans"));
    if (locale == u"ja-JP") utterance.reading = env_.readingHint(text, QStringLiteral("ja"));
  }
  // Ends an utterance still in progress, so that a second click does not wait behind the first.
  synthesizer_->stopSpeaking();
  synthesizer_->speak(utterance);
}

void HoverController::rememberPartOfSpeech(const QString& key, const std::optional<QString>& partOfSpeech) {
  // Bounded: a long session meets many sentences.
  if (partOfSpeechMemo_.size() >= 1024) partOfSpeechMemo_.clear();
  // A result of none is stored too, so a word the tagger could not place is not tagged again.
  partOfSpeechMemo_.insert(key, partOfSpeech);
}

// The three tests catch different things: a newer press, a closed panel, and another word taken up
// within the same press.
bool HoverController::isCurrent(qint64 generation, const QString& word) const {
  return lookupGeneration_ == generation && activeDirection_ && currentWord_ == word;
}

// ---- Result handling

QCoro::Task<> HoverController::showLookup(QString word, std::optional<QString> sentence, LookupSource source) {
  // The controller can be destroyed during a wait, so this pointer is tested after every co_await
  // before a member is touched. The parameters are taken by value because references would not
  // outlive the first suspension.
  QPointer<HoverController> self(this);
  // The press this word belongs to; the tagger wait below may let a newer press begin.
  const qint64 generation = lookupGeneration_;
  // Read before lastLoggedText_ is set below. As a press clears that field, this is true when the
  // same word is delivered again within one press.
  const bool alreadySent = lastLoggedText_ == word;
  const QString language = storedTargetLanguage();
  // The recogniser answers the same for the same word: a repeated word is not recognised again.
  bool target = false;
  if (env_.looksLikeTargetLanguage) {
    // The unit separator keeps language and word apart, so two different pairs do not run together
    // into one key.
    const QString memoKey = language + QChar(0x1F) + word;
    if (const auto known = directionMemo_.constFind(memoKey); known != directionMemo_.constEnd()) {
      target = *known;
    } else {
      target = env_.looksLikeTargetLanguage(word, language);
      if (directionMemo_.size() >= 1024) directionMemo_.clear();
      directionMemo_.insert(memoKey, target);
    }
  }
  // Without a recogniser the target flag stays false and the word is treated as English.
  const DetectedDirection direction = target ? DetectedDirection::TargetToEnglish : DetectedDirection::EnglishToTarget;
  const QString label = directionLabel(language, direction);

  // Only the result card shows the part of speech: the tagger runs meanwhile and is
  // waited for when that card is built; a word already tagged in the same text is not
  // tagged again.
  std::optional<QString> partOfSpeech;
  std::optional<QCoro::Task<std::optional<LexicalClass>>> tagging;
  QString taggedKey;
  if (direction == DetectedDirection::EnglishToTarget && env_.lexicalClass) {
    const QString text = sentence.value_or(word);
    // The first occurrence is tagged, whatever its case: "bank" in "Bank holiday" gives start 0
    // and length 4. If the text does not contain the word, no part of speech is asked for.
    const auto at = text.indexOf(word, 0, Qt::CaseInsensitive);
    if (at >= 0) {
      taggedKey = text + QChar(0x1F) + word;
      if (const auto known = partOfSpeechMemo_.constFind(taggedKey); known != partOfSpeechMemo_.constEnd()) {
        partOfSpeech = *known;
      } else {
        tagging.emplace(env_.lexicalClass(text, TextRange{static_cast<int>(at), static_cast<int>(word.size())}));
      }
    }
  }
  const QString locale = speechLocale(language);
  // The sentence is not part of the key, so a hit shows the example stored with the entry even
  // when the word now stands in another sentence.
  const QString key = cacheKey(direction, language, word);
  const auto frontmost = [this]() -> std::optional<QString> {
    return env_.frontmostApplicationName ? env_.frontmostApplicationName() : std::nullopt;
  };
  const auto recordSuccess = [this](const QString& w, const QString& t, const QString& lang, DetectedDirection dir) {
    if (env_.recordSuccessfulLookup) env_.recordSuccessfulLookup(w, t, lang, dir);
  };
  // The learning-language side is what the speaker button says.
  const auto speechText = [&](const QString& translation) {
    return direction == DetectedDirection::TargetToEnglish ? word : translation;
  };
  // partOfSpeech is captured by reference: a card built after the tagger has answered picks up the
  // new value. The captured locals live in the coroutine frame and so survive the waits.
  const auto resultCard = [&](const QString& translation, std::optional<QString> example) {
    // The reading aid belongs to the translation (pinyin or hiragana of the learning-language side).
    const auto code = storedTargetLanguageCode();
    std::optional<QString> reading;
    if (code && env_.readingHint) reading = env_.readingHint(translation, *code);
    return HoverOverlayView(HoverOverlayView::State::liveLookup(word, translation), label, partOfSpeech,
                            std::move(example), code, speakAction(speechText(translation), locale), reading);
  };
  const auto plainCard = [&](HoverOverlayView::State state) {
    return HoverOverlayView(std::move(state), label, std::nullopt, std::nullopt, storedTargetLanguageCode());
  };
  const auto unmatchedState = [&] {
    return source == LookupSource::ocr ? HoverOverlayView::State::ocrUnmatched(word)
                                       : HoverOverlayView::State::unmatched(word);
  };

  // A word that arrives after its panel has closed keeps only the records that do not depend on it
  // being current: a cache hit records as ever, a miss its usage event (its translation would be
  // dropped anyway).
  const bool pressOpen = lookupGeneration_ == generation && activeDirection_;

  if (const auto hit = liveTranslationCache_.constFind(key); hit != liveTranslationCache_.constEnd()) {
    // Copied because the cache may change during the wait for the tagger, which would leave the
    // iterator invalid.
    const CachedResult cached = *hit;
    UsageEventStore::shared().record(UsageEventType::Lookup);
    // Must be set before that wait, since isCurrent compares against it afterwards.
    if (pressOpen) currentWord_ = word;
    if (pressOpen && !tagging) showCard(resultCard(cached.translation, cached.exampleSentence));
    ConfusionLogStore::shared().record(word, cached.translation, frontmost());
    ReviewDeckStore::shared().addOrUpdateCard(word, cached.translation, true, language, direction);
    recordSuccess(word, cached.translation, language, direction);
    if (!tagging) co_return;
    // Only the card waits for the tagger.
    const std::optional<LexicalClass> lexical = co_await *tagging;
    if (!self) co_return;
    partOfSpeech = partOfSpeechAbbreviation(lexical);
    rememberPartOfSpeech(taggedKey, partOfSpeech);
    if (isCurrent(generation, word)) showCard(resultCard(cached.translation, cached.exampleSentence));
    co_return;
  }

  if (!pressOpen) {
    if (!alreadySent) UsageEventStore::shared().record(UsageEventType::Lookup);
    co_return;
  }
  // Replaced at once by the translating card unless the word was already sent.
  showCard(plainCard(unmatchedState()), alreadySent);
  // The first delivery of this word already has its translation under way and will update the card
  // itself.
  if (alreadySent) co_return;
  // Set before the translation is awaited, so a repeat arriving meanwhile is seen as already sent.
  lastLoggedText_ = word;
  currentWord_ = word;
  // With "ja" as learning language an English word goes from "en" to "ja", and a Japanese one from
  // "ja" to "en".
  const QString sourceCode = direction == DetectedDirection::EnglishToTarget ? QStringLiteral("en") : language;
  const QString targetCode = direction == DetectedDirection::EnglishToTarget ? language : QStringLiteral("en");
  UsageEventStore::shared().record(UsageEventType::Lookup);
  showCard(plainCard(HoverOverlayView::State::translating(word)));

  if (!env_.translate) co_return;
  std::optional<QString> translation;
  // An exception leaves the translation unset and leads to the unmatched card; a returned empty
  // string counts as an answer.
  try {
    translation = co_await env_.translate(word, sourceCode, targetCode);
  } catch (const std::exception&) {
  } catch (...) {
  }
  if (!self) co_return;

  if (!translation) {
    if (lookupGeneration_ == generation && activeDirection_) {
      // A failure is logged with an empty translation but neither cached nor added to the review
      // deck, so the next press tries again.
      ConfusionLogStore::shared().record(word, QString(), frontmost());
      showCard(plainCard(unmatchedState()));
    }
    co_return;
  }

  const QString result = *translation;
  // The tagger has been running alongside the translation, so this wait covers just what is left
  // of it. A stale lookup skips it.
  if (tagging && isCurrent(generation, word)) {
    const std::optional<LexicalClass> lexical = co_await *tagging;
    if (!self) co_return;
    partOfSpeech = partOfSpeechAbbreviation(lexical);
    rememberPartOfSpeech(taggedKey, partOfSpeech);
  }
  if (!isCurrent(generation, word)) {
    // A newer press on the same word, sent again before this answer came, is a second
    // lookup of it: both count, though only the newer one shows and caches its result.
    if (lookupGeneration_ != generation && activeDirection_ && lastLoggedText_ == word) {
      ConfusionLogStore::shared().record(word, result, frontmost());
      ReviewDeckStore::shared().addOrUpdateCard(word, result, true, language, direction);
      recordSuccess(word, result, language, direction);
    }
    co_return;
  }
  showCard(resultCard(result, std::nullopt));
  ConfusionLogStore::shared().record(word, result, frontmost());
  ReviewDeckStore::shared().addOrUpdateCard(word, result, true, language, direction);
  recordSuccess(word, result, language, direction);

  const bool exampleWanted =
      direction == DetectedDirection::EnglishToTarget && sentence && sentenceContainsWord(*sentence, word);
  if (!exampleWanted) {
    // Cached only once it is settled that no example follows; otherwise a hit would show the card
    // without one.
    liveTranslationCache_.insert(key, CachedResult{result, std::nullopt});
    co_return;
  }

  // The example sentence, after a short pause; one retry when it comes back empty.
  // The translators start during the pause.
  if (env_.prepareSentenceTranslation) env_.prepareSentenceTranslation(sourceCode, targetCode);
  const std::chrono::milliseconds pause(env_.examplePauseMs);
  // Turns a failure into none, which differs from a blank answer: blank earns one retry, failure
  // does not. It uses env_, so it may be called only after self has been tested.
  const auto translateSentence = [&]() -> QCoro::Task<std::optional<QString>> {
    try {
      co_return co_await env_.translate(*sentence, sourceCode, targetCode);
    } catch (...) {
      co_return std::nullopt;
    }
  };
  // Suspends the coroutine without blocking the main thread; the translation card stays usable
  // meanwhile.
  co_await QCoro::sleepFor(pause);
  if (!self) co_return;
  auto example = co_await translateSentence();
  if (!self) co_return;
  if (example && example->trimmed().isEmpty()) {
    co_await QCoro::sleepFor(pause);
    if (!self) co_return;
    example = co_await translateSentence();
    if (!self) co_return;
  }
  if (!example) {
    // Later hits then show the word without an example, as a cache hit does not translate the
    // sentence again.
    liveTranslationCache_.insert(key, CachedResult{result, std::nullopt});
    co_return;
  }
  std::optional<QString> shown;
  // A blank answer, or one identical to the sentence, is no example. Otherwise the original and
  // its translation are joined by a line break.
  if (!example->trimmed().isEmpty() && *example != *sentence) shown = *sentence + u'\n' + *example;
  // Stored even if the panel has closed during the pause, so the work serves the next press; only
  // the redraw below requires the lookup to be current.
  liveTranslationCache_.insert(key, CachedResult{result, shown});
  if (shown && isCurrent(generation, word)) showCard(resultCard(result, shown));
}

}  // namespace gm
