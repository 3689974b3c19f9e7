// An example sentence's translators started from nothing, as after their release:
// every stage is started at once (as before the example's pause), then one sentence
// goes through the stages in turn. The figure has to stay under that pause.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>
#include <vector>

#include "QtBenchmarkMain.h"
#include "RunTask.h"
#include "platform/translation/ApertiumPipeline.h"

using namespace gm;

namespace {

using bench::run;

void BM_SentenceTranslatorStart(benchmark::State& state, std::vector<const char*> modes, const char* text) {
  QList<QList<QStringList>> stages;
  for (const char* mode : modes) {
    QString error;
    stages.append(ApertiumPipeline::commandsForMode(QStringLiteral("/usr/share/apertium/modes/%1.mode").arg(mode), &error));
    if (stages.back().isEmpty()) {
      state.SkipWithError(error.toStdString().c_str());
      return;
    }
  }
  double startMs = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<ApertiumPipeline>> pipelines;
    for (const auto& commands : stages) pipelines.push_back(std::make_unique<ApertiumPipeline>("stage", commands));
    // What the event loop spends starting the programs (the rest runs in them).
    QElapsedTimer clock;
    clock.start();
    for (auto& p : pipelines) p->start();
    startMs += clock.nsecsElapsed() / 1e6;
    QString out = QString::fromUtf8(text);
    for (auto& p : pipelines) out = run(p->translate(out)).text;
    benchmark::DoNotOptimize(out);
    state.PauseTiming();
    pipelines.clear();
    state.ResumeTiming();
  }
  state.counters["event_loop_start_ms"] = benchmark::Counter(startMs / double(state.iterations()));
}

}  // namespace

BENCHMARK_CAPTURE(BM_SentenceTranslatorStart, en_es, std::vector<const char*>{"eng-spa"}, "The house is red.")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_SentenceTranslatorStart, en_fr_via_es, std::vector<const char*>{"eng-spa", "es-fr"},
                  "The house is red.")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

GLOSSMERE_QT_BENCHMARK_MAIN(QCoreApplication)
