#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/language/LanguageRecognizer.h"

namespace gm {

// The East Asian learning languages: direction detection never claims them, and
// the text-recognition fallback narrows its languages with them.
bool cjkLanguageCodes(const QString& code);

using LanguageRecognizerFactory = std::function<std::unique_ptr<LanguageRecognizer>()>;

// True when the text is confidently in the learning language (the lookup then goes
// learning language → English); false means English → learning language.
// Any thread. The factory defaults to the installed recogniser.
bool textLooksLikeTargetLanguage(const QString& text, const QString& targetLanguageCode,
                                 const LanguageRecognizerFactory& makeRecognizer = {});

}  // namespace gm
