/*
 * Lets a language recognizer choose between English and the learning language, and answers true
 * only for a sufficiently confident vote for the latter. Every other outcome, including a missing
 * recognizer, gives false.
 */
#include "lookup/DirectionDetection.h"

#include <QSet>

#include "platform/core/Text.h"

namespace gm {

bool cjkLanguageCodes(const QString& code) {
  static const QSet<QString> codes{QStringLiteral("zh-Hans"), QStringLiteral("ja"), QStringLiteral("ko")};
  return codes.contains(code);
}

bool textLooksLikeTargetLanguage(const QString& text, const QString& targetLanguageCode,
                                 const LanguageRecognizerFactory& makeRecognizer) {
  if (cjkLanguageCodes(targetLanguageCode)) return false;
  const QString trimmed = text.trimmed();
  // Counted after trimming, so " ok " has 2 characters and is rejected.
  if (userPerceivedLength(trimmed) < 3) return false;
  std::unique_ptr<LanguageRecognizer> recognizer = makeRecognizer ? makeRecognizer() : makeLanguageRecognizer();
  if (!recognizer) return false;
  // The constraints go in before the text so that they apply to its processing.
  recognizer->setLanguageConstraints({QStringLiteral("en"), targetLanguageCode});
  recognizer->processString(trimmed);
  const std::optional<QString> dominant = recognizer->dominantLanguage();
  if (!dominant) return false;
  const QMap<QString, double> hypotheses = recognizer->languageHypotheses(2);
  auto it = hypotheses.constFind(*dominant);
  // A dominant language at 0.55 is too uncertain; exactly 0.6 passes.
  if (it == hypotheses.cend() || *it < 0.6) return false;
  return *dominant == targetLanguageCode;
}

}  // namespace gm
