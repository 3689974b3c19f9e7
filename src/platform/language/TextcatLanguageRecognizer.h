#pragma once

// The pieces of the installed recogniser, exposed for calibration and tests.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace gm {

// Every language the recogniser knows, in the program's codes.
QStringList recognizerLanguages();

// Constants that turn n-gram distances and dictionary membership into probabilities.
// Each language's score is −(sharpness / 2) · distance / mean distance, plus
// spellingWeight when the text is a word or two its dictionary accepts, plus
// englishBias for English; probabilities are the softmax of the scores, so for two
// languages P(X) = 1 / (1 + exp(sharpness · (dX − dEn) / (dX + dEn) + ...)).
// The defaults were fitted on dictionary headwords by
// bench/calibrate_language_recognizer: English words are judged English as often
// as possible while at least 90 % of each learning language's words still pass.
struct RecognizerTuning {
  double sharpness = 24.0;
  double spellingWeight = 3.5;
  double englishBias = -0.25;
};

// What the text itself says about one candidate language.
struct LanguageEvidence {
  QString code;
  double distance = -1.0;   // libexttextcat distance; negative when not measured
  bool spelled = false;     // a text of one or two words that the dictionary accepts
};

// The outcome of the script test: either it settles the language (settled non-empty,
// one code), or it leaves these candidates for the n-gram stage. Both empty: no
// letters, or no candidate writes the text's script.
struct ScriptVerdict {
  QString settled;
  QStringList remaining;
};
ScriptVerdict scriptVerdict(const QString& text, const QStringList& candidates);

// N-gram distances and dictionary membership of the text for each code.
// Thread-safe; the models and dictionaries load on first use.
QList<LanguageEvidence> measureLanguageEvidence(const QString& text, const QStringList& codes);

// Probabilities (summing to 1) from the evidence.
QMap<QString, double> probabilitiesFromEvidence(const QList<LanguageEvidence>& evidence,
                                                const RecognizerTuning& tuning = {});

// Loads the n-gram models and dictionaries of these languages now, so the first
// recognition does not pay for it. Thread-safe: may run on a worker.
void preloadLanguageRecognizer(const QStringList& codes);

}  // namespace gm
