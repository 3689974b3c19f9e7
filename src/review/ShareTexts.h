#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "lookup/DirectionDetection.h"
#include "records/Records.h"
#include "review/GlossmereSharePayload.h"
#include "review/ShareCardImage.h"

namespace gm {

// The product website that every share names: an https address made of the
// scheme and a host only. Its full text ends the share texts; its host ends the
// card footers.
const QUrl& shareWebsiteURL();

// English name of a learning-language code ("fr" → "French"); any other string
// upper-cased. Codes are compared exactly.
QString languageDisplayName(const QString& code);

// The learning language a text is written in, if it can be told: Cyrillic, kana
// and Hangul by their letters, everything else by the language recogniser
// limited to the nine learning languages. None below two characters.
// `makeRecognizer` defaults to the installed recogniser.
std::optional<QString> detectLanguageCode(const QString& text, const LanguageRecognizerFactory& makeRecognizer = {});

// The card's own language code (trimmed), else the one detected on its
// learning-language side.
std::optional<QString> shareLanguageCode(const ReviewCard& card, const LanguageRecognizerFactory& makeRecognizer = {});

// "Did you know “S” in L is “T”?", the invitation and the website, one per line.
QString shareText(const ReviewCard& card, const LanguageRecognizerFactory& makeRecognizer = {});

// The strings of the card's share image: its language label, word, translation and the slogan.
ShareCardTexts cardShareCardTexts(const ReviewCard& card, const LanguageRecognizerFactory& makeRecognizer = {});

// The card's share text with its card image.
GlossmereSharePayload cardSharePayload(const ReviewCard& card, const LanguageRecognizerFactory& makeRecognizer = {});

}  // namespace gm
