#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/translation/Dictd.h"
#include "platform/translation/InvertedIndex.h"

namespace gm {

class Cedict;
class SpellChecker;
class WordCommonness;

// Word translation for one language pair from bilingual dictionaries: the pair's own
// dictionaries first, then reverse dictionaries read backwards, each tried for the word
// as written, lower-cased and by its Hunspell stems. Built off the event loop; after
// that used on one thread at a time.
//
// Every item of every sense of the word's entries is a candidate; the one with the
// most evidence wins: the entries and senses that give it (exact entries over
// compounds and phrases, early senses over late ones, labelled and rare senses for
// less, every dictionary and sense that agrees adding up), whether its own entry in
// the opposite dictionary leads back to the word, how common a word it is, and whether
// the target language's spelling dictionary knows it.
class WordGlossary {
 public:
  struct Sources {
    QString sourceCode;  // "en", "de", ...
    QString targetCode;
    std::vector<std::shared_ptr<DictdDictionary>> forward;  // source → target
    std::vector<std::shared_ptr<DictdDictionary>> reverse;  // target → source, inverted
    // target → source, only looked up to see whether a candidate leads back (too large
    // to invert for the little they add when the forward dictionaries miss a word)
    std::vector<std::shared_ptr<DictdDictionary>> opposite;
    const Cedict* cedict = nullptr;  // for pairs with Chinese
    bool traditionalChinese = false;
    std::shared_ptr<SpellChecker> stems;  // may be null
    std::shared_ptr<const WordCommonness> commonness;  // of the target language; may be null
    std::shared_ptr<SpellChecker> spelling;  // knows the target language; may be null
    // Where the inversion of `reverse` is kept between runs; empty: in memory only.
    QString invertedIndexFile;
  };

  // Reads the reverse dictionaries through once to invert them (the slow part), unless
  // the inversion kept from an earlier run still matches them.
  explicit WordGlossary(Sources sources);
  ~WordGlossary();

  // The best short gloss for a word; nullopt when no dictionary knows it.
  std::optional<QString> translate(const QString& word) const;
  bool hasData() const;

 private:
  struct Candidate;
  std::optional<QString> lookupForward(const QString& form, const QString& asWritten,
                                      bool followReference = true) const;
  std::optional<QString> lookupInverted(const QString& form) const;
  std::optional<QString> lookupCedict(const QString& form) const;
  // How well a candidate's own entries lead back to the word: 0 when they do not.
  double backTranslation(const QString& candidate, const QStringList& words, bool* known) const;
  double commonness(const QString& candidate) const;
  bool spelledRight(const QString& candidate) const;

  Sources sources_;
  InvertedIndex inverted_;
};

}  // namespace gm
