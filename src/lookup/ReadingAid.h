#pragma once

#include <QString>
#include <optional>

namespace gm {

// True when any scalar of the text is a Han ideograph (U+3400–U+4DBF,
// U+4E00–U+9FFF, U+20000–U+2FA1F).
bool containsHanIdeograph(const QString& text);

// The hiragana reading of a Japanese text, the words' readings run together;
// none when no word has one.
std::optional<QString> japaneseHiraganaReading(const QString& text);

// A pronunciation aid for text with Han ideographs: pinyin with tone marks for
// "zh-Hans", hiragana for "ja", none for any other code or when the reading would
// only repeat the text. Pure; any thread.
std::optional<QString> readingHint(const QString& text, const QString& languageCode);

}  // namespace gm
