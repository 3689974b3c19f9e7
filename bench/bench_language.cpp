// The language layer: start-up cost of each component (once per process) and
// the cost of one decision on the press path.
#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"
#include "lookup/DirectionDetection.h"
#include "lookup/ReadingAid.h"
#include "platform/core/RuntimeLibrary.h"
#include "platform/language/Cedict.h"
#include "platform/language/LexicalTagger.h"
#include "platform/language/SpellChecker.h"
#include "platform/language/StringTransforms.h"
#include "platform/language/TextcatLanguageRecognizer.h"
#include "platform/language/WordLists.h"

using namespace gm;

namespace {

// ---- start-up, each measured on fresh objects (one iteration: it is paid once)

void BM_StartupCedictLoad(benchmark::State& state) {
  for (auto _ : state) {
    auto dict = Cedict::load(QStringLiteral("/usr/local/share/glossmere/cedict_ts.u8"));
    if (!dict) state.SkipWithError("CC-CEDICT is not installed");
    benchmark::DoNotOptimize(dict);
  }
}
BENCHMARK(BM_StartupCedictLoad)->Iterations(3)->Unit(benchmark::kMillisecond);

// Mapping MeCab's library, paid by the first Japanese reading of the process
// only: later opens find it mapped.
void BM_StartupMecabLibrary(benchmark::State& state) {
  for (auto _ : state) {
    RuntimeLibrary library(QStringLiteral(GLOSSMERE_MECAB_LIBRARY));
    if (!library.ok()) state.SkipWithError(library.error().toStdString().c_str());
  }
}
BENCHMARK(BM_StartupMecabLibrary)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StartupMecab(benchmark::State& state) {
  for (auto _ : state) {
    JapaneseTokenizer tokenizer(QStringLiteral(GLOSSMERE_MECAB_LIBRARY));
    if (!tokenizer.available()) state.SkipWithError("MeCab is unavailable");
  }
}
BENCHMARK(BM_StartupMecab)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_StartupHunspell(benchmark::State& state) {
  const QString code = state.range(0) == 0 ? "en" : state.range(0) == 1 ? "fr" : "pt";
  for (auto _ : state) {
    auto checker = makeHunspellSpellChecker({"/usr/share/hunspell"});
    benchmark::DoNotOptimize(checker->hasDictionary(code));
  }
  state.SetLabel(code.toStdString());
}
BENCHMARK(BM_StartupHunspell)->Arg(0)->Arg(1)->Arg(2)->Iterations(2)->Unit(benchmark::kMillisecond);

// SCOWL's common English words, or a learning language's word list with its
// dictionary indexes, loaded into a fresh set.
void BM_StartupWordLists(benchmark::State& state) {
  const QString code = QStringList{"en", "fr", "de", "pt"}.at(state.range(0));
  for (auto _ : state) {
    WordLists lists;
    lists.preload(code);
    benchmark::DoNotOptimize(lists.listed(QStringLiteral("casa"), code));
  }
  state.SetLabel(code.toStdString());
}
BENCHMARK(BM_StartupWordLists)->DenseRange(0, 3)->Iterations(2)->Unit(benchmark::kMillisecond);

// The n-gram models and dictionaries are process-wide, so their loading is
// measured as the first call of the process (this runs before the others use
// them): six n-gram models and six Hunspell dictionaries.
void BM_StartupRecognizerAllLatin(benchmark::State& state) {
  for (auto _ : state) measureLanguageEvidence(QStringLiteral("warm"), {"en", "fr", "de", "it", "pt", "es"});
}
BENCHMARK(BM_StartupRecognizerAllLatin)->Iterations(1)->Unit(benchmark::kMillisecond);

// From start to the first answer of a fresh pipeline.
void BM_StartupTaggerFirstAnswer(benchmark::State& state) {
  for (auto _ : state) {
    auto tagger = makeApertiumLexicalTagger();
    benchmark::DoNotOptimize(QCoro::waitFor(tagger->tagWords(QStringLiteral("I book a flight"))));
  }
}
BENCHMARK(BM_StartupTaggerFirstAnswer)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- one decision, everything loaded

// Single words go through the word lists and dictionary indexes as well; German
// has the largest of both.
void BM_DirectionDecision(benchmark::State& state) {
  const bool german = state.range(0) == 1;
  const QString code = german ? "de" : "fr";
  const QStringList texts = german ? QStringList{"Haus", "house", "the red house", "ich bin müde", "Schmetterling"}
                                   : QStringList{"maison", "house", "the red house", "je suis fatigué", "street"};
  textLooksLikeTargetLanguage(texts[0], code);
  qsizetype i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(textLooksLikeTargetLanguage(texts[i++ % texts.size()], code));
  state.SetLabel(code.toStdString());
}
BENCHMARK(BM_DirectionDecision)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TagSentence(benchmark::State& state) {
  LexicalTagger& tagger = sharedLexicalTagger();
  const QString sentence = QStringLiteral("I would like to book a table for two at the restaurant tonight.");
  QCoro::waitFor(tagger.tagWords(sentence));
  for (auto _ : state) benchmark::DoNotOptimize(QCoro::waitFor(tagger.tagWords(sentence)));
}
BENCHMARK(BM_TagSentence)->Unit(benchmark::kMicrosecond);

void BM_ReadingHint(benchmark::State& state) {
  const bool chinese = state.range(0) == 0;
  const QString text = chinese ? QString::fromUtf8("我今天去银行") : QString::fromUtf8("今日は銀行に行きます");
  const QString code = chinese ? "zh-Hans" : "ja";
  prepareStringTransforms(code);
  readingHint(text, code);
  for (auto _ : state) benchmark::DoNotOptimize(readingHint(text, code));
  state.SetLabel(code.toStdString());
}
BENCHMARK(BM_ReadingHint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

GLOSSMERE_QT_BENCHMARK_MAIN(QApplication)
