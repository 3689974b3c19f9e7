// Press to translated card inside the process, with the real reader, dictionaries
// and panel: an uncached dictionary word and the same word again from the cache.
// Needs the headless desktop: scripts/headless.sh build/bench/bench_word_lookup
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"
#include "lookup/HoverController.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"

using namespace gm;

namespace {

// Times a lookup from the call that starts it to the signal that its card is shown. One Fixture,
// built on first use, owns a child process that is given this text and answers with a JSON line of
// words and their positions. Both benchmarks share that Fixture and its controller, so what one
// lookup leaves cached is there for the next. They pass the seconds measured by lookUp to the
// library as manual time, which keeps the pointer move out of the result.
const char* kText =
    "house water table window garden street music friend winter summer family money letter answer "
    "morning evening mountain river flower forest animal doctor teacher country kitchen bottle";

struct Fixture {
  QTemporaryDir home;
  QProcess target;
  QList<QPair<QString, QPoint>> words;
  std::unique_ptr<HoverController> controller;

  Fixture() {
    // These are set before the settings are reset and before the child starts, since a child
    // process inherits the environment as it is at its start.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    UserDefaults::resetStandard();
    UserDefaults::standard().setString("targetLanguage", "fr");
    UserDefaults::standard().setBool("axWordLookupEnabled", true);
    setLogSink([](LogChannel, const QString&) {});
    target.start(GLOSSMERE_QT_TARGET, {"--text", kText});
    target.waitForStarted();
    // canReadLine turns true only once a whole line has arrived, so the JSON is not parsed half
    // read.
    while (!target.canReadLine()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      target.waitForReadyRead(10);
    }
    for (const auto& w : QJsonDocument::fromJson(target.readLine()).object().value("words").toArray()) {
      const auto o = w.toObject();
      words.append({o.value("word").toString(), QPoint(o.value("x").toInt(), o.value("y").toInt())});
    }
    spin(800);
    controller = std::make_unique<HoverController>(HoverController::Environment::live());
  }
  ~Fixture() {
    // Destroyed here by hand so that the controller goes while the child is still running.
    controller.reset();
    target.terminate();
    target.waitForFinished(2000);
  }
  static void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Press over the word; returns the seconds until its translated card is shown.
  // A word the dictionaries lack ends on the unmatched card and counts as failed.
  double lookUp(const QPoint& at, const QString& word, bool* failed = nullptr) {
    controller->dismissOverlay();
    // The server moves the pointer asynchronously; waiting until Qt reports the new place keeps
    // the lookup from starting over the previous word.
    QCursor::setPos(at);
    while (QCursor::pos() != at) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    bool done = false;
    bool translating = false;
    if (failed) *failed = false;
    auto c = QObject::connect(controller.get(), &HoverController::cardShown, [&] {
      using Kind = HoverOverlayView::State::Kind;
      const auto& v = controller->overlayWindow()->rootView();
      if (v.state.kind == Kind::Translating) translating = true;
      if (v.state.kind == Kind::LiveLookup && v.state.source == word) done = true;
      // An unmatched card ends the wait only after a translating card was seen in this lookup; an
      // earlier one is passed over.
      if (v.state.kind == Kind::Unmatched && translating) {
        done = true;
        if (failed) *failed = true;
      }
    });
    QElapsedTimer t;
    t.start();
    controller->startWordLookup();
    while (!done && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double seconds = t.nsecsElapsed() / 1e9;
    // The slot holds references to locals of this call, so it must be disconnected before they go
    // out of scope.
    QObject::disconnect(c);
    return seconds;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

int nextWord = 0;

}  // namespace

static void BM_PressToCard_UncachedWord(benchmark::State& state) {
  auto& f = fixture();
  f.lookUp(f.words[0].second, f.words[0].first);  // the pair's session exists from here on
  nextWord = 1;
  int failures = 0;
  for (auto _ : state) {
    const auto& [word, at] = f.words[nextWord++ % f.words.size()];
    bool failed = false;
    state.SetIterationTime(f.lookUp(at, word, &failed));
    failures += failed ? 1 : 0;
  }
  state.counters["not_in_dictionary"] = failures;
}
// The count is fixed so that words do not repeat: index 0 is spent on the warm-up, and 20
// iterations take indices 1 to 20 of the 26 words. Wrapping round would time cached words.
BENCHMARK(BM_PressToCard_UncachedWord)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

static void BM_PressToCard_CachedWord(benchmark::State& state) {
  auto& f = fixture();
  const auto& [word, at] = f.words[1];
  // Untimed, so the word is cached even when this benchmark runs alone.
  f.lookUp(at, word);
  for (auto _ : state) state.SetIterationTime(f.lookUp(at, word));
}
BENCHMARK(BM_PressToCard_CachedWord)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

GLOSSMERE_QT_BENCHMARK_MAIN(QApplication)
