#pragma once

// Small fakes of the language layer for unit tests.

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/language/LanguageRecognizer.h"
#include "platform/language/LexicalTagger.h"
#include "platform/language/SpellChecker.h"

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

// Tags the words of any text (letter runs) by a fixed word → class table; words
// not in the table are Other. Counts its requests.
class FakeLexicalTagger final : public LexicalTagger {
 public:
  explicit FakeLexicalTagger(QMap<QString, LexicalClass> classes) : classes_(std::move(classes)) {}
  QCoro::Task<QList<TaggedWord>> tagWords(const QString& text) override {
    ++requests;
    QList<TaggedWord> out;
    for (int i = 0; i < text.size();) {
      if (!text.at(i).isLetterOrNumber()) {
        ++i;
        continue;
      }
      int j = i;
      while (j < text.size() && (text.at(j).isLetterOrNumber() || text.at(j) == u'\'')) ++j;
      out.append({{i, j - i}, classes_.value(text.mid(i, j - i).toLower(), LexicalClass::Other)});
      i = j;
    }
    co_return out;
  }
  int requests = 0;

 private:
  QMap<QString, LexicalClass> classes_;
};

// Knows the given words per language code and answers fixed corrections.
class FakeSpellChecker final : public SpellChecker {
 public:
  QMap<QString, QStringList> words;        // code → correct words
  QMap<QString, QStringList> corrections;  // misspelling → suggestions

  bool hasDictionary(const QString& code) override { return words.contains(code); }
  bool isCorrect(const QString& word, const QString& code) override { return words.value(code).contains(word); }
  QStringList suggestions(const QString& word, const QString& code) override {
    return hasDictionary(code) ? corrections.value(word) : QStringList();
  }
  QStringList stems(const QString& word, const QString& code) override {
    return isCorrect(word, code) ? QStringList{word} : QStringList();
  }
};

}  // namespace gm::test
