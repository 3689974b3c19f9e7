// One word read (point -> element -> offset -> word and sentence) and one
// selection read against a live Qt window on the accessibility bus.
// Run inside the headless environment: scripts/headless.sh build/bench/bench_accessibility_read
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "TargetProcess.h"
#include "lookup/AXHoverInspector.h"
#include "lookup/LookupEngine.h"
#include "platform/screen/ScreenGeometry.h"

namespace {

using gm::test::TargetProcess;

const QString kText = QStringLiteral(
    "The quick brown fox jumps over the lazy dog. Nai\u0308ve cafe\u0301 \U0001F44D\U0001F3FD visitors sing loudly.");

TargetProcess* target = nullptr;

void BM_WordUnderPointer(benchmark::State& state) {
  const QPointF p = gm::screen::fromNativePixels(target->pointFor("point visitors"));
  gm::AXHoverInspector::Environment env = gm::AXHoverInspector::Environment::live();
  env.ocrFallbackEnabled = [] { return false; };
  int found = 0;
  for (auto _ : state) {
    gm::AXHoverInspector::inspectWordUnderCursor(
        p.x(), p.y(),
        [&found](std::optional<QString> w, std::optional<QString> s) {
          found += (w == QLatin1String("visitors") && s.has_value());
        },
        env);
  }
  if (found != state.iterations()) state.SkipWithError("the word was not read");
}
BENCHMARK(BM_WordUnderPointer)->Unit(benchmark::kMillisecond);

void BM_SelectedText(benchmark::State& state) {
  target->ask("select jumps over");
  int found = 0;
  for (auto _ : state) found += (gm::LookupEngine::selectedText() == QLatin1String("jumps over"));
  if (found != state.iterations()) state.SkipWithError("the selection was not read");
}
BENCHMARK(BM_SelectedText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  auto owned = std::make_unique<TargetProcess>(TargetProcess::Kind::Qt, kText, 60, 60);
  if (!owned->started()) return 1;
  target = owned.get();
  // Wait until the window is on the bus.
  const QPointF p = gm::screen::fromNativePixels(target->pointFor("point quick"));
  bool ready = false;
  for (int i = 0; i < 100 && !ready; ++i) {
    gm::AXHoverInspector::inspectWordUnderCursor(p.x(), p.y(), [&ready](std::optional<QString> w, auto) {
      ready = w == QLatin1String("quick");
    });
    if (!ready) QApplication::processEvents(QEventLoop::AllEvents, 100);
  }
  if (!ready) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
