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

void LookupEngine::handleHotkeyPressed() {
  // Only a stored Boolean false turns lookups off.
  const QVariant helper = UserDefaults::standard().storedObject(kTranslationHelperEnabled);
  if (helper.typeId() == QMetaType::Bool && !helper.toBool()) return;

  const QString text = (env_.selectedText ? env_.selectedText() : std::nullopt).value_or(QString()).trimmed();
  if (!text.isEmpty()) {
    UsageEventStore::shared().record(UsageEventType::Lookup);
    lastLookupWasPassage_ = true;
    translatePassage(text);
    return;
  }
  if (!UserDefaults::standard().boolForKey(kAxWordLookupEnabled)) return;
  lastLookupWasPassage_ = false;
  if (env_.startWordLookup) env_.startWordLookup();
}

QCoro::Task<> LookupEngine::translatePassage(QString text) {
  QPointer<LookupEngine> self(this);
  const qint64 generation = ++passageLookupGeneration_;
  const QString language = storedTargetLanguage();
  const std::optional<QString> application =
      env_.frontmostApplicationName ? env_.frontmostApplicationName() : std::nullopt;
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
