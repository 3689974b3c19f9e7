// The controller over the real system: accessibility reader, screen text
// fallback, hotkey, tagger, translation service, speech and workspace.
#include "lookup/AXHoverInspector.h"
#include "lookup/AccessibilityPermissionManager.h"
#include "lookup/DirectionDetection.h"
#include "lookup/HotkeyManager.h"
#include "lookup/HoverController.h"
#include "lookup/LiveTranslationService.h"
#include "lookup/ReadingAid.h"
#include "lookup/ScreenRecordingPermissionManager.h"
#include "lookup/ScreenTextRecognizer.h"
#include "platform/language/LexicalTagger.h"
#include "platform/screen/ScreenGeometry.h"
#include "platform/speech/EspeakSpeechSynthesizer.h"
#include "platform/workspace/Workspace.h"

namespace gm {

// Fills the controller's table of callbacks, so that the controller reaches the system only
// through them. Most entries forward to a shared service or a static function when called rather
// than when the table is built, so they see the state of that moment. The shared controller at the
// end is built over this table.
HoverController::Environment HoverController::Environment::live() {
  Environment env;
  env.mouseLocation = [] { return screen::mouseLocation(); };
  env.inspectWordUnderCursor = [](double x, double y, WordCompletion completion) {
    AXHoverInspector::inspectWordUnderCursor(x, y, std::move(completion));
  };
  // The read starts here, at the call; the returned function only takes the completion that
  // receives its word. This lets a caller start reading before it knows whether it wants the
  // answer.
  env.beginWordRead = [](double x, double y) -> std::function<void(WordCompletion)> {
    return AXHoverInspector::beginInspection(x, y);
  };
  env.screenRecordingGranted = [] { return ScreenRecordingPermissionManager::shared().isGranted(); };
  env.captureImageAroundCursor = [](double x, double y, ImageCompletion completion) {
    ScreenTextRecognizer::captureImageAroundCursor(x, y, std::move(completion));
  };
  env.recognizeNearestWord = [](std::optional<QImage> image, const QString& language, WordCompletion completion) {
    ScreenTextRecognizer::recognizeNearestWord(std::move(image), language, std::move(completion));
  };
  // Key code first, modifiers second: both are quint32, so a swapped pair would still compile.
  env.currentHotkey = [] {
    auto& hotkey = HotkeyManager::shared();
    return std::pair<quint32, quint32>{hotkey.currentKeyCode(), hotkey.currentModifiers()};
  };
  env.carbonModifiers = [](quint64 flags) { return HotkeyManager::carbonModifiers(flags); };
  env.keyMonitors = &KeyEventMonitors::system();
  env.accessibilityTrusted = [] { return AccessibilityPermissionManager::shared().isTrusted(); };
  env.onAccessibilityTrustChanged = [](QObject* context, std::function<void()> f) {
    // With `context` as receiver, the connection ends when that object is destroyed, so `f` can't
    // run after it. The signal's bool is dropped; `f` has to ask for the trust state itself.
    return QObject::connect(&AccessibilityPermissionManager::shared(), &AccessibilityPermissionManager::isTrustedChanged,
                            context, [f = std::move(f)](bool) { f(); });
  };
  env.looksLikeTargetLanguage = [](const QString& text, const QString& language) {
    return textLooksLikeTargetLanguage(text, language);
  };
  // The parameters are taken by value because they live in the coroutine's frame; references could
  // dangle once it suspends.
  env.lexicalClass = [](QString text, TextRange range) -> QCoro::Task<std::optional<LexicalClass>> {
    co_return co_await lexicalClassOfFirstWord(sharedLexicalTagger(), text, range);
  };
  env.warmUpLexicalTagger = [] { sharedLexicalTagger().warmUp(); };
  env.translate = [](QString text, QString source, QString target) -> QCoro::Task<QString> {
    co_return co_await LiveTranslationService::shared().translate(text, LocaleLanguage(source), LocaleLanguage(target));
  };
  env.prepareSentenceTranslation = [](const QString& source, const QString& target) {
    LiveTranslationService::shared().prepareSentences(LocaleLanguage(source), LocaleLanguage(target));
  };
  env.frontmostApplicationName = [] { return Workspace::frontmostApplicationName(); };
  env.makeSynthesizer = [] { return std::make_unique<EspeakSpeechSynthesizer>(); };
  // Qualified, since inside this member function the plain name would find the Environment's own
  // field.
  env.readingHint = [](const QString& text, const QString& language) { return gm::readingHint(text, language); };
  return env;
}

HoverController& HoverController::shared() {
  // Built once, at first use, and never deleted, so its destructor doesn't run during static
  // teardown at exit.
  static HoverController* instance = new HoverController(Environment::live());
  return *instance;
}

}  // namespace gm
