#pragma once

#include <QString>
#include <optional>

#include "platform/language/LexicalTagger.h"
#include "records/Records.h"

namespace gm {

// Language tag of a learning-language code: "ZH" for exactly "zh-Hans", else the
// code upper-cased.
QString languageTag(const QString& targetLanguage);

// "EN → FR" for English text, "FR → EN" for learning-language text.
QString directionLabel(const QString& targetLanguage, DetectedDirection direction);

// The learning language as stored, "ru" when absent.
QString storedTargetLanguage();

// Speech locale of a learning-language code ("pt" → "pt-BR"); other codes unchanged.
QString speechLocale(const QString& languageCode);

// "n.", "v.", ... or none for any other class.
std::optional<QString> partOfSpeechAbbreviation(std::optional<LexicalClass> lexicalClass);

// Levenshtein distance over user-perceived characters.
int editDistance(const QString& a, const QString& b);

// Whether the sentence is worth translating as the word's example: at least three
// space-separated pieces, one of them (lower-cased, non-letters trimmed from both
// ends) within max(1, length / 4) edits of the lower-cased word.
bool sentenceContainsWord(const QString& sentence, const QString& word);

}  // namespace gm
