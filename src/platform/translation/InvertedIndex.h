#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "platform/translation/Dictd.h"

namespace gm {

// How much a place in an entry says that an item translates the headword: earlier
// senses count for more (dictionaries put the main meaning first), the order of items
// within a sense hardly, and not at all when they are sorted alphabetically; a register label
// (colloquial, dated, regional) for much less.
double placeWeight(const DictdSense& sense, qsizetype senseIndex, qsizetype item);

// Dictionaries read backwards: each word an entry gives as a translation points to the
// entry's headword. Built once when a pair loads (reading every entry is the slow part
// of loading); after that it answers without touching the dictionaries.
class InvertedIndex {
 public:
  struct Source {
    QString headword;
    double evidence = 0;   // summed over dictionaries: the best place the word holds in the headword's entries
    int dictionaries = 0;  // how many dictionaries give the word for the headword
    int senses = 0;        // the most senses an entry of the headword has
  };

  // Reads one dictionary through; phrase entries are left out.
  void add(const DictdDictionary& dictionary);
  // The headwords whose entries give word (compared lower-cased), best evidence first.
  QList<Source> sources(const QString& word) const;
  bool isEmpty() const { return byWord_.isEmpty(); }

 private:
  QHash<QString, QList<Source>> byWord_;
};

}  // namespace gm
