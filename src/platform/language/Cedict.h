#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace gm {

// One CC-CEDICT line: `房子 房子 [fang2 zi5] /house/building/`.
struct CedictEntry {
  QString traditional;
  QString simplified;
  // Numbered pinyin as the file has it, syllables separated by spaces ("yin2 hang2";
  // "u:" stands for ü, tone 5 is the neutral tone, capitals mark proper nouns).
  QString pinyin;
  QStringList glosses;  // English senses in the file's order
};

// The CC-CEDICT Chinese–English dictionary, read into memory once.
// Immutable after loading, so it may be read from any thread.
class Cedict {
 public:
  // The dictionary of the first readable file among searchPaths(), loaded on the
  // first call (about 0.5 s: warm it up off the press path); nullptr when there is
  // none. Safe to call from any thread. Unless it is resident (the learning language
  // is Chinese), it is let go kReleaseAfterMs after the last call; what a caller
  // holds stays valid, and the next call loads it again.
  static std::shared_ptr<const Cedict> shared();
  static constexpr int kReleaseAfterMs = 120000;
  static void setSharedResident(bool resident, int releaseAfterMs = kReleaseAfterMs);
  // $XDG_DATA_HOME/Glossmere/cedict_ts.u8, then /usr/local/share/glossmere/cedict_ts.u8
  // (where the bootstrap installs it), then /usr/share/glossmere/cedict_ts.u8.
  static QStringList searchPaths();
  // A dictionary read from one file; nullptr when it cannot be read or holds no entry.
  // Malformed lines are skipped.
  static std::unique_ptr<Cedict> load(const QString& path);

  // Every entry whose simplified or traditional form is exactly `han`, file order.
  QList<const CedictEntry*> lookup(const QString& han) const;
  // Entries with a gloss that is exactly this English word or phrase, file order.
  // Matching ignores case, parenthesised remarks and a leading "to " ("to book" and
  // "book (keeping)" both answer "book"). Cross-references (CL:, "abbr. for",
  // "variant of", "see ...") and surname glosses are not indexed.
  QList<const CedictEntry*> entriesGlossing(const QString& english) const;
  // The longest headword in characters (UTF-16 units), for longest-match scans.
  int longestHeadword() const { return longestHeadword_; }
  int size() const { return static_cast<int>(entries_.size()); }

  // The key entriesGlossing() matches a gloss under; empty when it is not indexed.
  static QString glossKey(const QString& gloss);

 private:
  Cedict() = default;
  std::vector<CedictEntry> entries_;
  // Keys sorted for binary search. `prefix` packs the first four UTF-16 units so
  // most comparisons never touch the string's heap data (sorting is cache-bound).
  struct Key {
    quint64 prefix;
    QString text;
    int entry;
  };
  using Index = std::vector<Key>;
  static QList<const CedictEntry*> find(const Index& index, const std::vector<CedictEntry>& entries,
                                        const QString& key);
  Index byHeadword_;
  Index byGloss_;
  int longestHeadword_ = 0;
};

}  // namespace gm
