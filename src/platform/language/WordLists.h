#pragma once

// Word lists and dictionary headwords that say how common a word is in a language.

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace gm {

// Where the lists live: SCOWL's size-graded English lists (folder/scowl), one word
// list per learning language (folder/french, folder/ngerman, ...) and the dictd
// indexes of the bilingual dictionaries.
struct WordListFolders {
  QString dict = QStringLiteral("/usr/share/dict");
  QString dictd = QStringLiteral("/usr/share/dictd");
  // Where the lists, once read, are kept as files to map; empty keeps them in memory.
  QString cache;
};

// Lookups load their language's data on first use and are thread-safe: a lookup
// waits only for the load of its own language's data. Missing files give no evidence
// (and one log line), never an error.
class WordLists {
 public:
  explicit WordLists(WordListFolders folders = {});
  ~WordLists();

  // The smallest SCOWL size (10 or 20: the common words) listing the English word,
  // or 0 when neither has it. A capitalised word also counts as its
  // lower-case form (a sentence starts with it).
  int englishSize(const QString& word);

  // The learning language's word list has the word: as written, lower-cased when
  // written capitalised, and for German also capitalised (a noun written lower-case).
  bool listed(const QString& word, const QString& code);

  // The text, lower-cased as dictd indexes are, is a headword of a from → to
  // dictionary ("en" → "fr" or "fr" → "en").
  bool isHeadword(const QString& text, const QString& from, const QString& to);

  // Loads what the lookups of this language will need.
  void preload(const QString& code);

 private:
  class SortedHashes;
  class HeadwordIndex;
  // One language's (or direction's) data, loaded once; never removed, so what it holds
  // stays where it is.
  template <class Loaded>
  struct Slot {
    std::once_flag once;
    Loaded value;
  };
  template <class Loaded, class Load>
  const Loaded& once(std::map<QString, std::shared_ptr<Slot<Loaded>>>& table, const QString& key, Load load);
  const SortedHashes* words(const QString& code);
  std::unique_ptr<SortedHashes> loadWords(const QString& code) const;
  const std::vector<std::unique_ptr<HeadwordIndex>>& indexes(const QString& from, const QString& to);

  WordListFolders folders_;
  std::mutex mutex_;  // guards the maps only, never held while files are read
  std::map<QString, std::shared_ptr<Slot<std::unique_ptr<SortedHashes>>>> words_;
  std::map<QString, std::shared_ptr<Slot<std::vector<std::unique_ptr<HeadwordIndex>>>>> indexes_;
};

// Languages that write every noun capitalised, so a lower-case word may be a noun
// whose capitalised form is the dictionary's.
bool capitalisesNouns(const QString& code);

// The lists of the installed system, shared by the process.
WordLists& sharedWordLists();

}  // namespace gm
