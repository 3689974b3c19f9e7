#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace gm {

// Spelling by language code ("en", "fr", "de", "it", "pt", "ru", "es", ...).
class SpellChecker {
 public:
  virtual ~SpellChecker() = default;
  // False also when no dictionary exists for the language.
  virtual bool hasDictionary(const QString& languageCode) = 0;
  virtual bool isCorrect(const QString& word, const QString& languageCode) = 0;
  // Suggested corrections, best first; empty without a dictionary.
  virtual QStringList suggestions(const QString& word, const QString& languageCode) = 0;
  // Dictionary stems of a word ("houses" → "house"); empty when unknown.
  virtual QStringList stems(const QString& word, const QString& languageCode) = 0;
};

// The Hunspell-backed checker shared by the process; dictionaries load on first use.
// Those of the resident languages stay; any other is released after
// kSpellingReleaseMs without use and loads again when next asked for.
SpellChecker& sharedSpellChecker();

// English and the learning language: kept loaded by the shared checker.
void setResidentSpellingLanguages(const QStringList& languageCodes);

// A dictionary takes several MB and loads in 0.1–0.6 s.
inline constexpr int kSpellingReleaseMs = 120000;

// Where the system's Hunspell dictionaries live.
QStringList hunspellDictionaryFolders();

// A checker over the Hunspell dictionaries in the given folders. Without resident
// languages set, everything it loads stays.
class HunspellSpellChecker;
std::unique_ptr<HunspellSpellChecker> makeHunspellSpellChecker(const QStringList& dictionaryFolders,
                                                               int releaseAfterMs = kSpellingReleaseMs);

class HunspellSpellChecker : public SpellChecker {
 public:
  // Dictionaries of other languages are released after the checker's release period
  // without use; one in use is never released under its caller. The release runs on
  // the application's thread.
  virtual void setResidentLanguages(const QStringList& languageCodes) = 0;
  // The languages whose dictionaries are in memory now.
  virtual QStringList loadedLanguages() = 0;
};

}  // namespace gm
