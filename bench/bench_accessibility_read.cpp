// One word read (point -> element -> offset -> word and sentence), one selection
// read, and the two reads of a hotkey press, against a live Qt window on the
// accessibility bus.
// Run inside the headless environment: scripts/headless.sh build/bench/bench_accessibility_read
// GLOSSMERE_BENCH_TARGET=gtk reads a GTK window instead; GLOSSMERE_BENCH_OTHER_APPLICATIONS=N
// (default 0) puts N more applications with a window each on the bus, as on a desktop.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <memory>
#include <vector>

#include "TargetProcess.h"
#include "lookup/AXHoverInspector.h"
#include "lookup/LookupEngine.h"
#include "platform/screen/ScreenGeometry.h"

namespace {

using gm::test::TargetProcess;

const QString kText = QStringLiteral(
    "The quick brown fox jumps over the lazy dog. Nai\u0308ve cafe\u0301 \U0001F44D\U0001F3FD visitors sing loudly.");

TargetProcess* target = nullptr;

// Between presses the application runs its event loop, where the bus's news (a
// focus change, an application that came or went) arrives.
void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void select(const QString& text) {
  target->ask(QStringLiteral("select ") + text);
  settle(100);
}

gm::AXHoverInspector::Environment readerWithoutFallback() {
  gm::AXHoverInspector::Environment env = gm::AXHoverInspector::Environment::live();
  env.ocrFallbackEnabled = [] { return false; };
  return env;
}

bool isVisitors(const std::optional<QString>& w, const std::optional<QString>& s) {
  return w == QLatin1String("visitors") && s.has_value();
}

void BM_WordUnderPointer(benchmark::State& state) {
  const QPointF p = gm::screen::fromNativePixels(target->pointFor("point visitors"));
  const auto env = readerWithoutFallback();
  int found = 0;
  for (auto _ : state) {
    gm::AXHoverInspector::inspectWordUnderCursor(
        p.x(), p.y(), [&found](std::optional<QString> w, std::optional<QString> s) { found += isVisitors(w, s); },
        env);
  }
  if (found != state.iterations()) state.SkipWithError("the word was not read");
}
BENCHMARK(BM_WordUnderPointer)->Unit(benchmark::kMillisecond);

void BM_SelectedText(benchmark::State& state) {
  select(QStringLiteral("jumps over"));
  int found = 0;
  for (auto _ : state) found += (gm::LookupEngine::selectedText() == QLatin1String("jumps over"));
  if (found != state.iterations()) state.SkipWithError("the selection was not read");
}
BENCHMARK(BM_SelectedText)->Unit(benchmark::kMillisecond);

// The selection read that a press makes: it does not block the event loop.
void BM_SelectedTextWithoutBlocking(benchmark::State& state) {
  select(QStringLiteral("jumps over"));
  int found = 0;
  for (auto _ : state) {
    QEventLoop loop;
    bool selected = false, done = false;
    auto read = [](bool& selected, bool& done, QEventLoop& loop) -> QCoro::Task<> {
      selected = co_await gm::LookupEngine::readSelectedText() == QLatin1String("jumps over");
      done = true;
      loop.quit();
    }(selected, done, loop);
    if (!done) loop.exec();
    found += selected;
  }
  if (found != state.iterations()) state.SkipWithError("the selection was not read");
}
BENCHMARK(BM_SelectedTextWithoutBlocking)->Unit(benchmark::kMillisecond);

// A press's two reads, the selection and then the word under the pointer, each
// waited for before the next.
void BM_PressReadsOneAfterTheOther(benchmark::State& state) {
  select(QStringLiteral("jumps over"));
  const QPointF p = gm::screen::fromNativePixels(target->pointFor("point visitors"));
  const auto env = readerWithoutFallback();
  int found = 0;
  for (auto _ : state) {
    const bool selected = gm::LookupEngine::selectedText() == QLatin1String("jumps over");
    gm::AXHoverInspector::inspectWordUnderCursor(
        p.x(), p.y(),
        [&](std::optional<QString> w, std::optional<QString> s) { found += selected && isVisitors(w, s); }, env);
  }
  if (found != state.iterations()) state.SkipWithError("a read failed");
}
BENCHMARK(BM_PressReadsOneAfterTheOther)->Unit(benchmark::kMillisecond);

// The same two reads as a press makes them: the selection is asked for without
// blocking, the word is read meanwhile, and the press waits for both.
void BM_PressReadsTogether(benchmark::State& state) {
  select(QStringLiteral("jumps over"));
  const QPointF p = gm::screen::fromNativePixels(target->pointFor("point visitors"));
  const auto env = readerWithoutFallback();
  int found = 0;
  for (auto _ : state) {
    QEventLoop loop;
    bool selected = false, done = false;
    // Arguments, not captures: the coroutine outlives the lambda object.
    auto selection = [](bool& selected, bool& done, QEventLoop& loop) -> QCoro::Task<> {
      selected = co_await gm::LookupEngine::readSelectedText() == QLatin1String("jumps over");
      done = true;
      loop.quit();
    }(selected, done, loop);
    bool word = false;
    gm::AXHoverInspector::beginInspection(p.x(), p.y(), env)(
        [&word](std::optional<QString> w, std::optional<QString> s) { word = isVisitors(w, s); });
    if (!done) loop.exec();
    found += selected && word;
  }
  if (found != state.iterations()) state.SkipWithError("a read failed");
}
BENCHMARK(BM_PressReadsTogether)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  const bool gtk = qEnvironmentVariable("GLOSSMERE_BENCH_TARGET") == QLatin1String("gtk");
  auto owned = std::make_unique<TargetProcess>(gtk ? TargetProcess::Kind::Gtk : TargetProcess::Kind::Qt, kText, 60, 60);
  if (!owned->started()) return 1;
  std::vector<std::unique_ptr<TargetProcess>> others;
  const int otherCount = qEnvironmentVariableIntValue("GLOSSMERE_BENCH_OTHER_APPLICATIONS");
  for (int i = 0; i < otherCount; ++i) {
    const auto kind = i % 2 ? TargetProcess::Kind::Gtk : TargetProcess::Kind::Qt;
    others.push_back(std::make_unique<TargetProcess>(kind, QStringLiteral("Another window."), 700 + 40 * i, 420));
    if (!others.back()->started()) return 1;
  }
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
  // And until its selection is read: the other windows took the focus as they came.
  target->ask(QStringLiteral("select jumps over"));
  for (int i = 0; i < 100 && gm::LookupEngine::selectedText() != QLatin1String("jumps over"); ++i) settle(50);
  settle(300);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
