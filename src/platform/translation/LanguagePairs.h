#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/translation/Dictd.h"
#include "platform/translation/TranslationEngine.h"

namespace gm {

// One piece of a pair's data and the Debian package that brings it (none for CC-CEDICT).
struct PairComponent {
  enum class Kind { dictionary, apertiumMode, apertiumProgram, cedict };
  Kind kind;
  QString name;  // dictd base name, mode name or program
  QString package;
  DictdStyle style = DictdStyle::freedict;
};

// What Debian offers for a direction between English and a learning language.
struct LanguagePair {
  QString source, target;  // language codes
  QList<PairComponent> forward;  // dictionaries source → target
  QList<PairComponent> reverse;  // dictionaries target → source, read backwards
  // Dictionaries target → source only looked up, to see whether a candidate translates
  // back to the word (too large to read backwards when a pair loads).
  QList<PairComponent> opposite;
  QList<PairComponent> modes;    // Apertium modes, chained in order (through Spanish)
  QList<PairComponent> programs;  // programs the modes need beyond Apertium's own
  bool cedict = false;
  bool traditionalChinese = false;  // write Chinese in traditional characters
  QList<PairComponent> components() const;
  bool translatesSentences() const { return !modes.isEmpty(); }
};

// The pair for source → target; nullopt when nothing exists for it (Korean, or a pair
// without English).
std::optional<LanguagePair> languagePair(const QString& source, const QString& target);

// "French" for "fr".
QString languageName(const QString& code);

// Whether one component's files are in place.
bool componentPresent(const PairComponent& c, const TranslationDataPaths& paths);

// The components still missing.
QList<PairComponent> missingComponents(const LanguagePair& pair, const TranslationDataPaths& paths);

// The first readable CC-CEDICT file of the paths (the default list when they name none).
QString cedictFile(const TranslationDataPaths& paths);

}  // namespace gm
