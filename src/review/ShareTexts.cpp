/*
 * Turns a review card into the words and picture of a share. The language comes first: a code
 * stored on the card wins, otherwise one is detected from the learning-language text by letter
 * ranges and then by a recogniser. The resulting name, or its absence, shapes both the sentence
 * and the image label. cardSharePayload runs both paths, and each works out the language for
 * itself, so a recogniser factory passed in must bear being called more than once.
 */
#include "review/ShareTexts.h"

#include <QHash>

#include "platform/core/Text.h"
#include "review/ShareCardImage.h"

namespace gm {

namespace {

// Serves both as the recogniser's constraints and as the filter on its answer; a code added here
// also needs a name in languageDisplayName, or it is shown upper-cased.
const QStringList& learningLanguageCodes() {
  static const QStringList codes{QStringLiteral("zh-Hans"), QStringLiteral("fr"), QStringLiteral("de"),
                                 QStringLiteral("it"),      QStringLiteral("ja"), QStringLiteral("ko"),
                                 QStringLiteral("pt"),      QStringLiteral("ru"), QStringLiteral("es")};
  return codes;
}

bool anyScalarIn(const QString& text, char32_t first, char32_t last) {
  // UCS-4 makes a surrogate pair one value, so it is compared whole; both bounds are inclusive.
  for (char32_t c : text.toUcs4()) {
    if (c >= first && c <= last) return true;
  }
  return false;
}

// The language named on the card: English when the learning-language text is
// the card's source, else the card's language, if any.
std::optional<QString> cardLanguageName(const ReviewCard& card, const LanguageRecognizerFactory& makeRecognizer) {
  if (card.direction == DetectedDirection::TargetToEnglish) return QStringLiteral("English");
  if (const auto code = shareLanguageCode(card, makeRecognizer)) return languageDisplayName(*code);
  return std::nullopt;
}

}  // namespace

const QUrl& shareWebsiteURL() {
  static const QUrl url(QStringLiteral("https://glossmere.app"));
  return url;
}

QString languageDisplayName(const QString& code) {
  static const QHash<QString, QString> names{
      {QStringLiteral("zh-Hans"), QStringLiteral("Chinese")}, {QStringLiteral("fr"), QStringLiteral("French")},
      {QStringLiteral("de"), QStringLiteral("German")},       {QStringLiteral("it"), QStringLiteral("Italian")},
      {QStringLiteral("ja"), QStringLiteral("Japanese")},     {QStringLiteral("ko"), QStringLiteral("Korean")},
      {QStringLiteral("pt"), QStringLiteral("Portuguese")},   {QStringLiteral("ru"), QStringLiteral("Russian")},
      {QStringLiteral("es"), QStringLiteral("Spanish")},
  };
  return names.value(code, code.toUpper());
}

std::optional<QString> detectLanguageCode(const QString& text, const LanguageRecognizerFactory& makeRecognizer) {
  const QString trimmed = text.trimmed();
  if (userPerceivedLength(trimmed) < 2) return std::nullopt;
  // One letter in a range settles the answer, and the order breaks ties: text mixing Cyrillic and
  // kana is "ru". Kana is tested before the recogniser runs, so kanji with kana is "ja" at once,
  // while kanji alone goes to the recogniser.
  if (anyScalarIn(trimmed, 0x0400, 0x052F)) return QStringLiteral("ru");
  if (anyScalarIn(trimmed, 0x3040, 0x30FF)) return QStringLiteral("ja");
  if (anyScalarIn(trimmed, 0xAC00, 0xD7AF)) return QStringLiteral("ko");

  std::unique_ptr<LanguageRecognizer> recognizer = makeRecognizer ? makeRecognizer() : makeLanguageRecognizer();
  if (!recognizer) return std::nullopt;
  recognizer->setLanguageConstraints(learningLanguageCodes());
  recognizer->processString(trimmed);
  const std::optional<QString> dominant = recognizer->dominantLanguage();
  if (dominant && learningLanguageCodes().contains(*dominant)) return dominant;
  return std::nullopt;
}

std::optional<QString> shareLanguageCode(const ReviewCard& card, const LanguageRecognizerFactory& makeRecognizer) {
  if (card.targetLanguage) {
    const QString code = card.targetLanguage->trimmed();
    // A blank code falls through to detection. Any other is returned without a check against the
    // nine codes, so "sv" is later shown as "SV".
    if (!code.isEmpty()) return code;
  }
  const QString& learningSide =
      card.direction == DetectedDirection::TargetToEnglish ? card.sourceText : card.translation;
  return detectLanguageCode(learningSide, makeRecognizer);
}

QString shareText(const ReviewCard& card, const LanguageRecognizerFactory& makeRecognizer) {
  const std::optional<QString> language = cardLanguageName(card, makeRecognizer);
  // The arg overload taking several strings fills all places in one pass, so a "%2" inside the
  // card's own text stays as typed; chained arg calls would replace it.
  const QString first = language ? QStringLiteral("Did you know “%1” in %2 is “%3”?")
                                       .arg(card.sourceText, *language, card.translation)
                                 : QStringLiteral("Did you know “%1” translates to “%2”?")
                                       .arg(card.sourceText, card.translation);
  return QStringList{first, QStringLiteral("Learn with me as you use your computer with Glossmere."),
                     shareWebsiteURL().toString()}
      .join(QChar('\n'));
}

ShareCardTexts cardShareCardTexts(const ReviewCard& card, const LanguageRecognizerFactory& makeRecognizer) {
  // A known language such as "French" is shown as "FRENCH"; without one the label reads
  // "TRANSLATION".
  const QString label = cardLanguageName(card, makeRecognizer).value_or(QStringLiteral("Translation"));
  return ShareCardTexts{label.toUpper() + QStringLiteral(" · GLOSSMERE"), card.sourceText, card.translation,
                        QStringLiteral("Learn a language as you use your computer · ") + shareWebsiteURL().host()};
}

GlossmereSharePayload cardSharePayload(const ReviewCard& card, const LanguageRecognizerFactory& makeRecognizer) {
  return GlossmereSharePayload{shareText(card, makeRecognizer),
                               makeShareCardImage(cardShareCardTexts(card, makeRecognizer))};
}

}  // namespace gm
