/*
 * Small rules for word lookup: language labels and codes, short forms of word classes, and a test
 * of whether a sentence can serve as a word's example. The sentence test splits the text at
 * spaces, strips each piece down to its outermost letters and compares it with the word by edit
 * distance, so a slightly inflected form still matches. Apart from the stored target language,
 * which is read from the user defaults, nothing here depends on saved settings.
 */
#include "lookup/WordLookupRules.h"

#include <QStringList>

#include "platform/core/Text.h"
#include "platform/core/UserDefaults.h"

namespace gm {

QString languageTag(const QString& targetLanguage) {
  if (targetLanguage == u"zh-Hans") return QStringLiteral("ZH");
  return targetLanguage.toUpper();
}

QString directionLabel(const QString& targetLanguage, DetectedDirection direction) {
  const QString tag = languageTag(targetLanguage);
  return direction == DetectedDirection::EnglishToTarget ? QStringLiteral("EN \u2192 ") + tag
                                                         : tag + QStringLiteral(" \u2192 EN");
}

QString storedTargetLanguage() {
  return UserDefaults::standard().stringForKey(QStringLiteral("targetLanguage")).value_or(QStringLiteral("ru"));
}

QString speechLocale(const QString& code) {
  static const std::pair<const char16_t*, const char16_t*> table[] = {
      {u"de", u"de-DE"}, {u"es", u"es-ES"}, {u"fr", u"fr-FR"},      {u"it", u"it-IT"}, {u"pt", u"pt-BR"},
      {u"ru", u"ru-RU"}, {u"zh-Hans", u"zh-CN"}, {u"ja", u"ja-JP"}, {u"ko", u"ko-KR"},
  };
  for (const auto& [from, to] : table) {
    // The match is exact and case-sensitive, so "RU" is not found and comes back unchanged.
    if (code == QStringView(from)) return QString::fromUtf16(to);
  }
  return code;
}

std::optional<QString> partOfSpeechAbbreviation(std::optional<LexicalClass> c) {
  if (!c) return std::nullopt;
  switch (*c) {
    case LexicalClass::Noun: return QStringLiteral("n.");
    case LexicalClass::Verb: return QStringLiteral("v.");
    case LexicalClass::Adjective: return QStringLiteral("adj.");
    case LexicalClass::Adverb: return QStringLiteral("adv.");
    case LexicalClass::Preposition: return QStringLiteral("prep.");
    case LexicalClass::Conjunction: return QStringLiteral("conj.");
    case LexicalClass::Pronoun: return QStringLiteral("pron.");
    case LexicalClass::Determiner: return QStringLiteral("det.");
    case LexicalClass::Other: return std::nullopt;
  }
  return std::nullopt;
}

namespace {
// Trims characters that are not letters from both ends (a letter with its marks stays).
QString trimNonLetters(const QString& s) {
  // The kept text is the half-open range from begin to end. Non-letters inside it survive:
  // "(don't!)" becomes "don't", and a piece without letters becomes empty.
  qsizetype begin = 0;
  qsizetype end = s.size();
  // Joins a surrogate pair into one code point, since half a pair is never a letter by itself.
  auto isLetterAt = [&](qsizetype i) {
    const char32_t cp = s.at(i).isSurrogate() && i + 1 < s.size() ? QChar::surrogateToUcs4(s.at(i), s.at(i + 1))
                                                                    : s.at(i).unicode();
    return QChar::isLetter(cp);
  };
  while (begin < end && !isLetterAt(begin)) ++begin;
  while (end > begin) {
    qsizetype last = end - 1;
    // Steps back to the first half of a pair, so both halves are tested and cut together.
    if (s.at(last).isLowSurrogate() && last > begin) --last;
    if (isLetterAt(last) || QChar::isMark(s.at(end - 1).unicode())) break;
    end = last;
  }
  return s.mid(begin, end - begin);
}
}  // namespace

int editDistance(const QString& a, const QString& b) { return characterEditDistance(a, b); }

bool sentenceContainsWord(const QString& sentence, const QString& word) {
  const QStringList pieces = sentence.split(u' ', Qt::SkipEmptyParts);
  if (pieces.size() < 3) return false;
  const QString w = word.toLower();
  const int n = userPerceivedLength(w);
  // Integer division: lengths up to 7 allow one edit, 8 to 11 allow two. For "house" the piece
  // "houses," is trimmed and matches at distance 1.
  const int threshold = n < 4 ? 1 : n / 4;
  for (const QString& piece : pieces) {
    if (editDistance(trimNonLetters(piece.toLower()), w) <= threshold) return true;
  }
  return false;
}

}  // namespace gm
