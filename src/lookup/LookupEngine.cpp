/*
 * Decides for each hotkey press whether to translate the selected text or look up a word, and
 * carries out the passage translation. handleHotkeyPressed() queues a press, readPress() fills in
 * its selection, and decideAnsweredPresses() takes answered presses off the front, so a slow read
 * holds back the presses behind it. choose() then starts translatePassage() or calls the word road
 * kept in the press. Both of these coroutines check a QPointer after waiting, because the engine
 * may be gone by then.
 */
#include "lookup/LookupEngine.h"

#include <QPointer>
#include <exception>

#include "lookup/WordLookupRules.h"
#include "platform/core/UserDefaults.h"
#include "records/ConfusionLogStore.h"
#include "records/ReviewDeckStore.h"
#include "records/UsageEventStore.h"

namespace gm {

namespace {
const QString kTranslationHelperEnabled = QStringLiteral("translationHelperEnabled");
const QString kAxWordLookupEnabled = QStringLiteral("axWordLookupEnabled");
const QString kPassageAutoSaveEnabled = QStringLiteral("passageAutoSaveEnabled");
}  // namespace

LookupEngine::LookupEngine(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)) {}

LookupEngine::~LookupEngine() = default;

std::optional<QString> LookupEngine::selectedText() { return selectedText(&accessibility::focusedElement); }

std::optional<QString> LookupEngine::selectedText(const FocusedElementReader& focusedElement) {
  const AXResult<AccessibilityElementPtr> focused = focusedElement();
  if (!focused || !*focused) return std::nullopt;
  const AXResult<QString> selection = (*focused)->stringAttribute(kAXSelectedTextAttribute);
  if (!selection) return std::nullopt;
  return *selection;
}

QCoro::Task<std::optional<QString>> LookupEngine::readSelectedText() {
  co_return co_await readSelectedText(&accessibility::focusedElement);
}

QCoro::Task<std::optional<QString>> LookupEngine::readSelectedText(FocusedElementReader focusedElement) {
  const AXResult<AccessibilityElementPtr> focused = focusedElement();
  if (!focused || !*focused) co_return std::nullopt;
  const AccessibilityElementPtr element = *focused;  // held while it answers
  const AXResult<QString> selection = co_await element->readStringAttribute(kAXSelectedTextAttribute);
  if (!selection) co_return std::nullopt;
  co_return *selection;
}

void LookupEngine::handleHotkeyPressed() {
  // Only a stored Boolean false turns lookups off.
  const QVariant helper = UserDefaults::standard().storedObject(kTranslationHelperEnabled);
  // A missing value, or one of another type such as the number 0, leaves lookups on.
  if (helper.typeId() == QMetaType::Bool && !helper.toBool()) return;

  auto press = std::make_shared<PendingPress>();
  // Queued before the read starts, since a read that answers without suspending decides presses
  // before readPress() returns.
  pendingPresses_.push_back(press);
  readPress(press);
}

QCoro::Task<> LookupEngine::readPress(std::shared_ptr<PendingPress> press) {
  QPointer<LookupEngine> self(this);
  // The selection read is issued first and answers while the word is read; the word
  // is not read when word lookups are off.
  QCoro::Task<std::optional<QString>> selection =
      env_.selectedText ? env_.selectedText() : []() -> QCoro::Task<std::optional<QString>> { co_return {}; }();
  if (UserDefaults::standard().boolForKey(kAxWordLookupEnabled) && env_.beginWordLookup) {
    press->takeWordRoad = env_.beginWordLookup();
  }
  std::optional<QString> selected = co_await selection;
  if (!self) co_return;
  press->selection = std::move(selected);
  press->answered = true;
  decideAnsweredPresses();
}

void LookupEngine::decideAnsweredPresses() {
  // If the second press answers first, the loop stops at the unanswered front; once the first
  // answers, both are decided in that one call.
  while (!pendingPresses_.empty() && pendingPresses_.front()->answered) {
    const std::shared_ptr<PendingPress> press = pendingPresses_.front();
    // Removed before choose(), so a whenPressesDecided() call made from there no longer waits for
    // this press. The local pointer keeps it alive until its callbacks have run.
    pendingPresses_.pop_front();
    choose(*press);
    for (const auto& f : press->afterDecision) f();
  }
}

void LookupEngine::whenPressesDecided(std::function<void()> f) {
  if (pendingPresses_.empty()) {
    f();
  } else {
    // Presses leave from the front, so the last one's decision means that all earlier ones are
    // done. Presses that come later do not delay f.
    pendingPresses_.back()->afterDecision.append(std::move(f));
  }
}

void LookupEngine::choose(const PendingPress& press) {
  const QString text = press.selection.value_or(QString()).trimmed();
  if (!text.isEmpty()) {
    UsageEventStore::shared().record(UsageEventType::Lookup);
    lastLookupWasPassage_ = true;
    translatePassage(text);
    return;
  }
  // The setting is read again at the decision: a word read begun at the press is dropped if word
  // lookups were switched off meanwhile.
  if (!UserDefaults::standard().boolForKey(kAxWordLookupEnabled)) return;
  lastLookupWasPassage_ = false;
  if (press.takeWordRoad) {
    press.takeWordRoad();
  } else if (env_.beginWordLookup) {
    // Word lookups were switched on after the press: the word is read now.
    env_.beginWordLookup()();
  }
}

QCoro::Task<> LookupEngine::translatePassage(QString text) {
  QPointer<LookupEngine> self(this);
  // If a second passage starts while the first waits, the first comes back holding 1 against a
  // counter of 2: its result is still logged, but the panel is left to the second.
  const qint64 generation = ++passageLookupGeneration_;
  const QString language = storedTargetLanguage();
  const std::optional<QString> application =
      env_.frontmostApplicationName ? env_.frontmostApplicationName() : std::nullopt;
  // With de stored, text that looks German goes from de to en; other text, or a missing check,
  // goes from en to de.
  const bool target = env_.looksLikeTargetLanguage && env_.looksLikeTargetLanguage(text, language);
  const DetectedDirection direction = target ? DetectedDirection::TargetToEnglish : DetectedDirection::EnglishToTarget;
  const QString label = directionLabel(language, direction);

  showPassageView(TranslationOverlayView(text, QStringLiteral("Translating\u2026"), std::nullopt, std::nullopt, true,
                                         label));

  const QString sourceCode = target ? language : QStringLiteral("en");
  const QString targetCode = target ? QStringLiteral("en") : language;
  std::optional<QString> translation;
  if (env_.translate) {
    try {
      translation = co_await env_.translate(text, sourceCode, targetCode);
    } catch (...) {
    }
  }
  if (!self) co_return;

  // Empty when no translator is set or when it threw; both cases are logged with an empty result.
  if (!translation) {
    ConfusionLogStore::shared().record(text, QString(), application);
    if (passageLookupGeneration_ == generation) {
      showPassageView(TranslationOverlayView(text, QStringLiteral("No translation found"), std::nullopt, std::nullopt,
                                             true, label));
    }
    co_return;
  }
  const QString result = *translation;
  ConfusionLogStore::shared().record(text, result, application);
  if (passageLookupGeneration_ == generation) {
    showPassageView(TranslationOverlayView(text, result, std::nullopt, QStringLiteral("Live"), true, label));
  }
  // Saved even when a newer passage has taken the panel.
  if (UserDefaults::standard().boolForKey(kPassageAutoSaveEnabled)) {
    ReviewDeckStore::shared().addOrUpdateCard(text, result, false, language, direction);
  }
}

void LookupEngine::showPassageView(const TranslationOverlayView& view) {
  // A visible panel is updated where it stands. Otherwise a new one is made at the pointer, so a
  // result that comes after the panel was hidden opens it again at the pointer's current place.
  if (passageOverlayWindow_ && passageOverlayWindow_->isVisible()) {
    passageOverlayWindow_->updateCard(view);
    emit passageShown();
    return;
  }
  if (passageOverlayWindow_) passageOverlayWindow_->hide();
  passageOverlayWindow_ =
      std::make_unique<TranslationOverlayWindow>(view, TranslationOverlayWindow::passageHeight(view));
  passageOverlayWindow_->present(env_.mouseLocation ? env_.mouseLocation() : QPointF());
  emit passageShown();
}

}  // namespace gm
