#pragma once

// Small fakes of the language layer for unit tests.

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/language/LanguageRecognizer.h"

namespace gm::test {

// Answers fixed hypotheses whatever the text; records what it was asked.
class FakeLanguageRecognizer final : public LanguageRecognizer {
 public:
  struct Log {
    QStringList constraints;
    QString text;
    int created = 0;
  };

  FakeLanguageRecognizer(QMap<QString, double> hypotheses, std::shared_ptr<Log> log)
      : hypotheses_(std::move(hypotheses)), log_(std::move(log)) {
    if (log_) ++log_->created;
  }

  void setLanguageConstraints(const QStringList& codes) override {
    if (log_) log_->constraints = codes;
  }
  void processString(const QString& text) override {
    if (log_) log_->text += text;
  }
  std::optional<QString> dominantLanguage() override {
    if (dominant_) return *dominant_;
    if (hypotheses_.isEmpty()) return std::nullopt;
    QString best = hypotheses_.firstKey();
    for (auto it = hypotheses_.begin(); it != hypotheses_.end(); ++it)
      if (it.value() > hypotheses_.value(best)) best = it.key();
    return best;
  }
  QMap<QString, double> languageHypotheses(int maxHypotheses) override {
    QMap<QString, double> out;
    for (auto it = hypotheses_.begin(); it != hypotheses_.end() && out.size() < maxHypotheses; ++it)
      out.insert(it.key(), it.value());
    return out;
  }
  void reset() override {}

  // A dominant language that differs from the hypotheses (the platform allows it).
  void setDominant(std::optional<QString> d) { dominant_ = std::move(d); }

 private:
  QMap<QString, double> hypotheses_;
  std::shared_ptr<Log> log_;
  std::optional<std::optional<QString>> dominant_;
};

}  // namespace gm::test
