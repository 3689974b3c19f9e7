#include "platform/translation/InvertedIndex.h"

#include <algorithm>

namespace gm {
namespace {

// A word given by many headwords keeps only its best: the rest never win.
constexpr qsizetype kSourcesPerWord = 24;

}  // namespace

double placeWeight(const DictdSense& sense, qsizetype senseIndex, qsizetype item) {
  const double senseWeight = 1.0 / (1.0 + 0.3 * static_cast<double>(senseIndex));
  const double itemWeight = sense.alphabetical ? 1.0 : 1.0 / (1.0 + 0.1 * static_cast<double>(item));
  return senseWeight * itemWeight * (sense.isRestricted(item) ? 0.4 : 1.0);
}

void InvertedIndex::add(const DictdDictionary& dictionary) {
  struct Place {
    double evidence = 0;
    int senses = 0;
  };
  QHash<QString, QHash<QString, Place>> found;  // word → headword → its best place
  dictionary.forEachEntry([&](const QString& indexed, const DictdEntry& entry) {
    if (entry.phrase || entry.senses.isEmpty()) return;
    const QString headword = entry.headword.isEmpty() ? indexed : entry.headword;
    const double phrase = headword.contains(u' ') ? 0.5 : 1.0;
    for (qsizetype s = 0; s < entry.senses.size(); ++s) {
      const DictdSense& sense = entry.senses[s];
      for (qsizetype i = 0; i < sense.items.size(); ++i) {
        Place& p = found[sense.items[i].toLower()][headword];
        p.evidence = std::max(p.evidence, phrase * placeWeight(sense, s, i));
        p.senses = std::max(p.senses, static_cast<int>(entry.senses.size()));
      }
    }
  });
  for (auto w = found.cbegin(); w != found.cend(); ++w) {
    QList<Source>& list = byWord_[w.key()];
    for (auto h = w.value().cbegin(); h != w.value().cend(); ++h) {
      auto it = std::find_if(list.begin(), list.end(), [&](const Source& s) { return s.headword == h.key(); });
      if (it == list.end()) {
        list.append({h.key(), h.value().evidence, 1, h.value().senses});
      } else {
        it->evidence += h.value().evidence;
        ++it->dictionaries;
        it->senses = std::max(it->senses, h.value().senses);
      }
    }
    std::stable_sort(list.begin(), list.end(), [](const Source& a, const Source& b) { return a.evidence > b.evidence; });
    if (list.size() > kSourcesPerWord) list.resize(kSourcesPerWord);
  }
}

QList<InvertedIndex::Source> InvertedIndex::sources(const QString& word) const {
  return byWord_.value(word.toLower());
}

}  // namespace gm
