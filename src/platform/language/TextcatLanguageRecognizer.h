#pragma once

// The pieces of the installed recogniser, exposed for calibration and tests.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace gm {

// Every language the recogniser knows, in the program's codes.
QStringList recognizerLanguages();

// Constants that turn n-gram distances and word evidence into probabilities.
// Each language's score is −(sharpness / 2) · distance / mean distance, plus, for a
// text of one or two words, each weight times the share of its words that carry
// that evidence, plus englishBias for English; probabilities are the softmax of
// the scores, so for two languages P(X) = 1 / (1 + exp(sharpness · (dX − dEn) /
// (dX + dEn) + ...)). The defaults were fitted on bench/data/direction_words.tsv
// by bench/calibrate_language_recognizer; sharpness and englishBias, which
// also decide longer texts, were fitted before on dictionary headwords. Less
// common English words (SCOWL 35–50) earned no weight there and are not used.
struct RecognizerTuning {
  double sharpness = 24.0;
  double spellingWeight = 2.48;
  double englishBias = -0.25;
  double commonWeight = 2.51;    // English words of SCOWL sizes 10 and 20
  double listedWeight = 1.52;    // the learning language's word list
  double headwordWeight = 2.39;  // headword of the dictionary from this language only
};

// What the text itself says about one candidate language. The word evidence is
// measured for texts of one or two words only; each share is in [0, 1].
struct LanguageEvidence {
  QString code;
  double distance = -1.0;   // libexttextcat distance; negative when not measured
  bool spelled = false;     // every word is accepted by the language's dictionary
  double common = 0;        // English: share of words of SCOWL size 10 or 20
  double listed = 0;        // learning language: share of words in its word list
  // Share of words (or the whole text) that are headwords of the dictionary from this
  // language to the other candidate and not of the one in the opposite direction.
  double headword = 0;
};

// The outcome of the script test: either it settles the language (settled non-empty,
// one code), or it leaves these candidates for the n-gram stage. Both empty: no
// letters, or no candidate writes the text's script.
struct ScriptVerdict {
  QString settled;
  QStringList remaining;
};
ScriptVerdict scriptVerdict(const QString& text, const QStringList& candidates);

// N-gram distances and word evidence of the text for each code.
// Thread-safe; the models, dictionaries and word lists load on first use.
QList<LanguageEvidence> measureLanguageEvidence(const QString& text, const QStringList& codes);

// Probabilities (summing to 1) from the evidence.
QMap<QString, double> probabilitiesFromEvidence(const QList<LanguageEvidence>& evidence,
                                                const RecognizerTuning& tuning = {});

// Loads the n-gram models, dictionaries and word lists of these languages now, so the first
// recognition does not pay for it. Thread-safe: may run on a worker.
void preloadLanguageRecognizer(const QStringList& codes);

}  // namespace gm
