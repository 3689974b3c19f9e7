/*
 * Names the resident languages at once on the calling thread, then loads the recogniser and any
 * Chinese or Japanese transforms on a pool thread; the returned future finishes with that work.
 */
#include "platform/language/LanguageWarmUp.h"

#include <QtConcurrent>

#include "platform/core/FreedMemory.h"
#include "platform/language/Cedict.h"
#include "platform/language/LexicalTagger.h"
#include "platform/language/SpellChecker.h"
#include "platform/language/StringTransforms.h"
#include "platform/language/TextcatLanguageRecognizer.h"

namespace gm {

QFuture<void> warmUpLanguageServices(const QString& learningLanguageCode) {
  const QString code = learningLanguageCode;
  setResidentSpellingLanguages({QStringLiteral("en"), code});
  Cedict::setSharedResident(code.startsWith(u"zh"));
  // Captured by value: the caller's string may be gone when this runs.
  return QtConcurrent::run([code] {
    preloadLanguageRecognizer({QStringLiteral("en"), code});
    if (code == u"zh-Hans" || code == u"ja") prepareStringTransforms(code);
    returnFreedMemorySoon();
  });
}

}  // namespace gm
