// On-device translation: making a pair's session (its data loads), a word looked up in
// a made session, and a sentence through a running Apertium pipeline.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <optional>

#include "RunTask.h"
#include "platform/translation/TranslationEngine.h"
#include "platform/translation/WordCommonness.h"

using namespace gm;

namespace {

using bench::run;

std::shared_ptr<TranslationEngine>& engine() {
  static std::shared_ptr<TranslationEngine> e = makeLinuxTranslationEngine();
  return e;
}

void BM_SessionCreation(benchmark::State& state, const char* from, const char* to) {
  for (auto _ : state) {
    auto s = run(engine()->makeSession(LocaleLanguage(from), LocaleLanguage(to)));
    benchmark::DoNotOptimize(s);
  }
}

void BM_WordLookup(benchmark::State& state, const char* from, const char* to, const char* word) {
  auto s = run(engine()->makeSession(LocaleLanguage(from), LocaleLanguage(to)));
  const QString w = QString::fromUtf8(word);
  for (auto _ : state) benchmark::DoNotOptimize(run(s->translate(w)));
}

// A pair's first word, from nothing loaded: the session's data loads, then the word.
// "built" starts each time from an empty cache folder (the reverse dictionaries are
// inverted and written there, the dictionaries decompressed), "kept" finds the files
// an earlier start left. The time is to the first answer; what the session leaves
// loading in the background and its release afterwards are not in it (release_ms:
// the mean time dropping the session took).
void BM_FirstLookup(benchmark::State& state, const char* from, const char* to, const char* word, bool kept) {
  QTemporaryDir cache;
  const QByteArray before = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
  const QString w = QString::fromUtf8(word);
  if (kept) run(run(engine()->makeSession(LocaleLanguage(from), LocaleLanguage(to)))->translate(w));
  QThreadPool::globalInstance()->waitForDone();
  double releaseNs = 0;
  for (auto _ : state) {
    if (!kept) QDir(cache.path() + "/Glossmere").removeRecursively();
    QElapsedTimer timer;
    timer.start();
    auto s = run(engine()->makeSession(LocaleLanguage(from), LocaleLanguage(to)));
    benchmark::DoNotOptimize(run(s->translate(w)));
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    QThreadPool::globalInstance()->waitForDone();
    timer.start();
    s.reset();
    releaseNs += static_cast<double>(timer.nsecsElapsed());
  }
  state.counters["release_ms"] = releaseNs / 1e6 / static_cast<double>(state.iterations());
  qputenv("XDG_CACHE_HOME", before);
}

// The English word grades a pair into English loads once per process: read from
// SCOWL's lists, or mapped from the table an earlier start kept. (Each iteration names
// another missing small list, so the process's own copy is not reused.)
void BM_EnglishGrades(benchmark::State& state, bool kept) {
  QTemporaryDir cache;
  const QString file = cache.filePath("english.grades");
  const TranslationDataPaths paths;
  int n = 0;
  if (kept) WordCommonness::english({QStringLiteral("/nonexistent/%1").arg(++n)}, paths.englishGradedLists, file);
  for (auto _ : state) {
    auto t = WordCommonness::english({QStringLiteral("/nonexistent/%1").arg(++n)}, paths.englishGradedLists,
                                     kept ? file : QString());
    benchmark::DoNotOptimize(t->of(QStringLiteral("house")));
  }
}

void BM_Sentence(benchmark::State& state, const char* from, const char* to, const char* text) {
  auto s = run(engine()->makeSession(LocaleLanguage(from), LocaleLanguage(to)));
  const QString t = QString::fromUtf8(text);
  run(s->translate(t));  // the programs finish loading
  for (auto _ : state) benchmark::DoNotOptimize(run(s->translate(t)));
}

}  // namespace

#define SESSION(from, to) \
  BENCHMARK_CAPTURE(BM_SessionCreation, from##_##to, #from, #to)->Unit(benchmark::kMillisecond)->Iterations(3)
SESSION(en, fr);
SESSION(fr, en);
SESSION(en, de);
SESSION(de, en);
SESSION(en, it);
SESSION(it, en);
SESSION(en, pt);
SESSION(pt, en);
SESSION(en, ru);
SESSION(ru, en);
SESSION(en, es);
SESSION(es, en);
SESSION(en, ja);
SESSION(ja, en);
SESSION(en, zh);
SESSION(zh, en);

BENCHMARK_CAPTURE(BM_WordLookup, en_fr_house, "en", "fr", "house")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WordLookup, de_en_Haus, "de", "en", "Haus")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WordLookup, en_de_house, "en", "de", "house")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WordLookup, ru_en_dom, "ru", "en", "дом")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WordLookup, en_fr_books_stem, "en", "fr", "books")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WordLookup, zh_en_yinhang, "zh", "en", "银行")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WordLookup, en_zh_bank, "en", "zh", "bank")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FirstLookup, ru_en_built, "ru", "en", "дом", false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_FirstLookup, ru_en_kept, "ru", "en", "дом", true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_FirstLookup, pt_en_built, "pt", "en", "casa", false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_FirstLookup, pt_en_kept, "pt", "en", "casa", true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_FirstLookup, de_en_kept, "de", "en", "Haus", true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_FirstLookup, ja_en_kept, "ja", "en", "家", true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_EnglishGrades, lists, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EnglishGrades, kept, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sentence, en_es, "en", "es", "The house is red.")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sentence, es_en, "es", "en", "¿Dónde está la estación de tren?")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sentence, en_fr_via_es, "en", "fr", "The house is red.")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  engine().reset();
  return 0;
}
