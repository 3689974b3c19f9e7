// The lookup engine over the real system.
#include "lookup/DirectionDetection.h"
#include "lookup/HoverController.h"
#include "lookup/LiveTranslationService.h"
#include "lookup/LookupEngine.h"
#include "platform/screen/ScreenGeometry.h"
#include "platform/workspace/Workspace.h"

namespace gm {

LookupEngine::Environment LookupEngine::Environment::live() {
  Environment env;
  env.selectedText = [] { return LookupEngine::readSelectedText(); };
  env.beginWordLookup = [] {
    // The capture's initializer runs when beginWordLookup is called, so the read begins at the
    // press; the returned function hands that same read on when the word road is chosen.
    return [read = HoverController::shared().beginWordRead()] { HoverController::shared().startWordLookup(read); };
  };
  env.looksLikeTargetLanguage = [](const QString& text, const QString& language) {
    return textLooksLikeTargetLanguage(text, language);
  };
  // The coroutine captures nothing and takes its strings by value, so while suspended it needs
  // neither the lambda object nor the caller's arguments.
  env.translate = [](QString text, QString source, QString target) -> QCoro::Task<QString> {
    co_return co_await LiveTranslationService::shared().translate(text, LocaleLanguage(source), LocaleLanguage(target));
  };
  env.frontmostApplicationName = [] { return Workspace::frontmostApplicationName(); };
  env.mouseLocation = [] { return screen::mouseLocation(); };
  return env;
}

LookupEngine& LookupEngine::shared() {
  // Made at the first call and held by a plain pointer, so no destructor runs for it at exit.
  static LookupEngine* instance = new LookupEngine(Environment::live());
  return *instance;
}

}  // namespace gm
