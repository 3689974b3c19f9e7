#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace gm {

// Identifies the language of a text among a constrained set of candidates.
// Codes are the program's language codes: "en", "fr", "de", "it", "pt", "ru",
// "es", "ja", "ko", "zh-Hans".
//
// Usage mirrors the platform recogniser: set constraints, process a string,
// then read the dominant language or the hypotheses; reset() starts over.
class LanguageRecognizer {
 public:
  virtual ~LanguageRecognizer() = default;
  // Only these languages are considered; empty means every supported language.
  virtual void setLanguageConstraints(const QStringList& codes) = 0;
  virtual void processString(const QString& text) = 0;
  // The most likely language, or none when nothing could be decided.
  virtual std::optional<QString> dominantLanguage() = 0;
  // Up to maxHypotheses languages with probabilities in [0, 1] summing to at most 1.
  virtual QMap<QString, double> languageHypotheses(int maxHypotheses) = 0;
  virtual void reset() = 0;
};

// A new recogniser backed by the installed language models.
std::unique_ptr<LanguageRecognizer> makeLanguageRecognizer();

}  // namespace gm
