#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/translation/Dictd.h"

namespace gm {

class CacheFile;

// How much a place in an entry says that an item translates the headword: earlier
// senses count for more (dictionaries put the main meaning first), the order of items
// within a sense hardly, and not at all when they are sorted alphabetically; a register label
// (colloquial, dated, regional) for much less.
double placeWeight(const DictdSense& sense, qsizetype senseIndex, qsizetype item);

// Dictionaries read backwards: each word an entry gives as a translation points to the
// entry's headword. Built once when a pair loads (reading every entry is the slow part
// of loading); after that it answers without touching the dictionaries.
//
// Kept between runs in a cache file read with pread (a CacheFile, checked whole when
// opened), so a later start costs no inversion and what a look-up reads stays in the
// shared page cache. The file names the dictionary files it was built from with their
// sizes and modification times, and is built again when one of them changed or it is
// damaged. File: a CacheFile header (magic "GMINVX3\n"), the word count (32 bits), per
// word in UTF-8 byte order: word offset, word length, sources offset, source count (32
// bits each); per source: headword offset, headword length (32 bits each), evidence
// (IEEE double), dictionaries, senses (32 bits each); then the UTF-8 text the offsets
// point into. Offsets count from the file's start. All numbers little-endian.
class InvertedIndex {
 public:
  struct Source {
    QString headword;
    double evidence = 0;   // summed over dictionaries: the best place the word holds in the headword's entries
    int dictionaries = 0;  // how many dictionaries give the word for the headword
    int senses = 0;        // the most senses an entry of the headword has
  };

  InvertedIndex();
  ~InvertedIndex();
  InvertedIndex(InvertedIndex&&) noexcept;
  InvertedIndex& operator=(InvertedIndex&&) noexcept;

  // The index of dictionaries: read from cacheFile when that was built from them as
  // they are now; otherwise built, written there atomically and read from it. With no
  // cacheFile, or one that cannot be written or read back, the index is kept in memory.
  static InvertedIndex build(const std::vector<std::shared_ptr<DictdDictionary>>& dictionaries,
                             const QString& cacheFile);

  // Reads one dictionary through; phrase entries are left out.
  void add(const DictdDictionary& dictionary);
  // The headwords whose entries give word (compared lower-cased), best evidence first.
  QList<Source> sources(const QString& word) const;
  bool isEmpty() const { return file_ ? count_ == 0 : byWord_.isEmpty(); }
  bool isKept() const { return file_ != nullptr; }  // read from its cache file

 private:
  QByteArray serialized(const QByteArray& description) const;
  bool open(const QString& path, const QByteArray& description);
  QList<Source> keptSources(const QByteArray& key) const;

  QHash<QString, QList<Source>> byWord_;  // when not kept in a file
  std::unique_ptr<CacheFile> file_;
  quint32 count_ = 0;
  qint64 table_ = 0;  // where the word records begin
};

}  // namespace gm
