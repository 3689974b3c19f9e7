#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/translation/Dictd.h"
#include "platform/translation/MappedWordIndex.h"

namespace gm {

class Cedict;
class SpellChecker;

// Word translation for one language pair from bilingual dictionaries: the pair's own
// dictionaries first, then reverse dictionaries read backwards, each tried for the word
// as written, lower-cased and by its Hunspell stems. Built off the event loop; after
// that used on one thread at a time.
class WordGlossary {
 public:
  struct Sources {
    QString sourceCode;  // "en", "de", ...
    QString targetCode;
    std::vector<std::shared_ptr<DictdDictionary>> forward;  // source → target
    std::vector<std::shared_ptr<DictdDictionary>> reverse;  // target → source, inverted
    const Cedict* cedict = nullptr;  // for pairs with Chinese
    bool traditionalChinese = false;
    std::shared_ptr<SpellChecker> stems;  // may be null
    // Where the inversion of `reverse` is kept between runs; empty: in memory only.
    QString invertedIndexFile;
  };

  // Reads the reverse dictionaries through once to invert them (the slow part),
  // unless the inversion kept from an earlier run still matches them.
  explicit WordGlossary(Sources sources);
  ~WordGlossary();

  // The best short gloss for a word; nullopt when no dictionary knows it.
  std::optional<QString> translate(const QString& word) const;
  bool hasData() const;

 private:
  std::optional<QString> lookupForward(const QString& form, const QString& asWritten,
                                      bool followReference = true) const;
  std::optional<QString> lookupInverted(const QString& form) const;
  std::optional<QString> lookupCedict(const QString& form) const;

  Sources sources_;
  // Lower-cased target word → best source headword.
  std::unique_ptr<MappedWordIndex> inverted_;
};

}  // namespace gm
