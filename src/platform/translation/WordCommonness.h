#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace gm {

// A coarse grade of how common a word is in one language, from data Debian ships:
// English from SCOWL's size-graded lists (package scowl: size 10 holds the most common
// words, 35 the common ones, 60 what a spelling dictionary knows), or failing those
// from SCOWL's small lists (only common words are in them), Chinese from
// the word frequencies of jieba's dictionary, Japanese from MeCab's word costs (IPA
// dictionary). Used to break ties between translations the dictionaries give equal
// standing; a language without data grades every word 0. Immutable once made.
class WordCommonness {
 public:
  // English: by the smallest SCOWL size whose lists in gradedFolder hold the word
  // ("english-words.10", "american-words.35" …); without those, a word in any of the
  // small lists grades 1. A phrase grades as its rarest word.
  static std::shared_ptr<const WordCommonness> english(const QStringList& wordLists,
                                                       const QString& gradedFolder = {});
  // Chinese: jieba's "word frequency tag" lines.
  static std::shared_ptr<const WordCommonness> chinese(const QString& frequencyFile);
  static std::shared_ptr<const WordCommonness> japanese();

  // 0 (rare, unknown or no data) … 1 (among the most common words).
  double of(const QString& word) const;
  bool hasData() const {
    return kind_ == Kind::japanese || !words_.isEmpty() || !sizes_.isEmpty() || !frequencies_.isEmpty();
  }

 private:
  enum class Kind { english, chinese, japanese };
  explicit WordCommonness(Kind kind) : kind_(kind) {}
  Kind kind_;
  QSet<QString> words_;
  QHash<QString, quint8> sizes_;  // SCOWL size of each word
  QHash<QString, quint32> frequencies_;
};

}  // namespace gm
