/*
 * Decides whether a text gets a reading aid and produces it: a scan for Han characters gates the
 * language-specific transcription, and the result is trimmed and compared with the input before it
 * is handed out.
 */
#include "lookup/ReadingAid.h"

#include "platform/language/StringTransforms.h"

namespace gm {

bool containsHanIdeograph(const QString& text) {
  const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    char32_t c = p[i];
    // A valid pair is joined and its low half skipped, so D840 DC00 is tested once as U+20000; a
    // lone surrogate stays as it is and falls outside all three ranges.
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
      c = QChar::surrogateToUcs4(p[i], p[i + 1]);
      ++i;
    }
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x20000 && c <= 0x2FA1F)) return true;
  }
  return false;
}

std::optional<QString> japaneseHiraganaReading(const QString& text) {
  QString reading;
  for (const JapaneseToken& token : japaneseTokens(text)) reading += token.transcription;
  if (reading.isEmpty()) return std::nullopt;
  return latinToHiragana(reading);
}

std::optional<QString> readingHint(const QString& text, const QString& languageCode) {
  if (!containsHanIdeograph(text)) return std::nullopt;
  std::optional<QString> reading;
  if (languageCode == u"zh-Hans")
    reading = mandarinToLatin(text);
  else if (languageCode == u"ja")
    reading = japaneseHiraganaReading(text);
  if (!reading) return std::nullopt;
  const QString trimmed = reading->trimmed();
  if (trimmed.isEmpty() || trimmed == text) return std::nullopt;
  return trimmed;
}

}  // namespace gm
