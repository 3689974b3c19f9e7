#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace gm {

class CacheFile;

// The SCOWL sizes of English words as WordCommonness::english keeps them in a cache
// file (see there).
class KeptWordSizes {
 public:
  static QByteArray serialized(const QHash<QString, quint8>& sizes, const QByteArray& description);
  // The table at path when it is a sound one made from sources so described; nullptr otherwise.
  static std::unique_ptr<KeptWordSizes> open(const QString& path, const QByteArray& description);
  ~KeptWordSizes();
  // 0: in no list, or the file can no longer be read.
  int sizeOf(const QString& word) const;
  bool isEmpty() const { return count_ == 0; }

 private:
  KeptWordSizes() = default;
  std::unique_ptr<CacheFile> file_;
  qint64 table_ = 0;  // where the records begin
  quint32 count_ = 0;
};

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
  // small lists grades 1. A phrase grades as its rarest word. The graded lists take a
  // while to read: with a cacheFile their sizes are kept there in a table read with
  // pread (a CacheFile, checked whole when opened, magic "GMWSIZE2", then the word count
  // and per word in UTF-8 byte order its text's offset and length and its size, 32 bits
  // each, then the text), made again when a list changed or it is damaged; in memory
  // when it cannot be written (logged).
  static std::shared_ptr<const WordCommonness> english(const QStringList& wordLists,
                                                       const QString& gradedFolder = {},
                                                       const QString& cacheFile = {});
  // Chinese: jieba's "word frequency tag" lines.
  static std::shared_ptr<const WordCommonness> chinese(const QString& frequencyFile);
  static std::shared_ptr<const WordCommonness> japanese();

  // 0 (rare, unknown or no data) … 1 (among the most common words).
  double of(const QString& word) const;
  bool hasData() const {
    return kind_ == Kind::japanese || !words_.isEmpty() || hasSizes() || !frequencies_.isEmpty();
  }
  bool isKept() const { return kept_ != nullptr; }  // read from its cache file
  ~WordCommonness();

 private:
  enum class Kind { english, chinese, japanese };
  explicit WordCommonness(Kind kind);
  bool hasSizes() const { return kept_ ? !kept_->isEmpty() : !sizes_.isEmpty(); }
  int sizeOf(const QString& word) const;  // 0: in no graded list
  Kind kind_;
  QSet<QString> words_;
  QHash<QString, quint8> sizes_;  // SCOWL size of each word
  QHash<QString, quint32> frequencies_;
  std::unique_ptr<KeptWordSizes> kept_;  // the sizes, when kept in a cache file
};

}  // namespace gm
