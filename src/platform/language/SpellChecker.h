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
SpellChecker& sharedSpellChecker();

// Where the system's Hunspell dictionaries live.
QStringList hunspellDictionaryFolders();

// A checker over the Hunspell dictionaries in the given folders (tests).
std::unique_ptr<SpellChecker> makeHunspellSpellChecker(const QStringList& dictionaryFolders);

}  // namespace gm
