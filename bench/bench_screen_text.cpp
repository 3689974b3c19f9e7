// The screen-text fallback on a 600 x 72 point strip: capture alone,
// recognition alone and the whole fallback. Needs a display: run it under
// scripts/headless.sh; QT_SCALE_FACTOR=2 measures a scale of 2.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QProcess>
#include <QScreen>
#include <QThreadPool>
#include <QtConcurrent>

#include "lookup/ScreenTextRecognizer.h"
#include "platform/capture/ScreenCapture.h"
#include "platform/screen/ScreenGeometry.h"

namespace STR = gm::ScreenTextRecognizer;

namespace {

// Pointer position (program space) over the text window's middle word.
QPointF g_pointer;

// Tests done() first, so a condition that already holds costs no event handling. Otherwise events
// are handled in slices of about 5 ms with a test between them. There is no overall time limit:
// the condition has to come true through the event loop.
template <typename Done>
void spinUntil(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Turns the callback-style capture into a blocking call. The outer optional says whether the
// callback has run, the inner one whether it brought an image, so an empty result still ends the
// wait. Capturing `got` by reference works because the function stays here until the callback has
// filled it.
std::optional<QImage> capture() {
  std::optional<std::optional<QImage>> got;
  STR::captureImageAroundCursor(g_pointer.x(), g_pointer.y(), [&](std::optional<QImage> i) { got = std::move(i); });
  spinUntil([&] { return got.has_value(); });
  return *got;
}

// The rectangle is worked out once, before the loop, so only the grab itself is timed.
void BM_CaptureRootRegion(benchmark::State& state) {
  const QRect rect = STR::captureGeometry(g_pointer.x(), g_pointer.y(), gm::screen::screens(),
                                          gm::screen::mainScreen()).rootRect;
  for (auto _ : state) benchmark::DoNotOptimize(gm::sharedScreenCapture().captureRegion(rect));
}

void BM_CaptureImageAroundCursor(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(capture());
}

// One image serves every iteration, which keeps capture time out of the figure. It is dereferenced
// unchecked, so the capture before the loop must have succeeded.
void BM_Recognize(benchmark::State& state) {
  const std::optional<QImage> image = capture();
  const QStringList languages = STR::recognitionLanguages("fr");
  for (auto _ : state) benchmark::DoNotOptimize(gm::sharedTextRecognizer().recognize(*image, languages));
}

// The pool outlives the loop, so its thread can be reused between iterations. result() blocks
// until the worker finishes; compared with BM_Recognize this adds the hand-over to another thread
// and back.
void BM_RecognizeOnWorker(benchmark::State& state) {
  const std::optional<QImage> image = capture();
  const QStringList languages = STR::recognitionLanguages("fr");
  QThreadPool pool;
  for (auto _ : state) {
    benchmark::DoNotOptimize(QtConcurrent::run(&pool, [&] { return gm::sharedTextRecognizer().recognize(*image, languages); }).result());
  }
}

void BM_WholeFallback(benchmark::State& state) {
  std::optional<QString> last;
  for (auto _ : state) {
    // A fresh flag for each iteration, set after `last` is stored, so the wait ends with the word
    // in place.
    bool done = false;
    STR::recognizeNearestWord(capture(), "fr", [&](std::optional<QString> word, std::optional<QString>) {
      last = word;
      done = true;
    });
    spinUntil([&] { return done; });
  }
  state.SetLabel(last.value_or("(none)").toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
#ifdef GLOSSMERE_TEXT_WINDOW
  // Another process's window: the fallback leaves out our own windows.
  QProcess window;
  window.start(GLOSSMERE_TEXT_WINDOW, {"100", "100", "700", "120", "13", "Open the recent settings window"});
  window.waitForStarted();
  spinUntil([&] { return window.canReadLine(); });
  // The pointer on "settings".
  const QString text = "Open the recent settings window";
  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  const QFontMetricsF m(font);
  // The text is taken as centred in the window: 100 + 700 / 2 = 450 is the middle, less half the
  // text's width. Font and size must match the window's, or the pointer misses the word.
  const double left = 100 + 350 - m.horizontalAdvance(text) / 2;
  const double x = left + m.horizontalAdvance("Open the recent ") + m.horizontalAdvance("settings") / 2;
  g_pointer = gm::screen::fromQt(QPointF(x, 160));
#endif
  benchmark::AddCustomContext("scale", std::to_string(scale));
  // Models and dictionaries load once, ahead of the first lookup; time the
  // steady state after one warm-up lookup.
  STR::prepareRecognition("fr");
  {
    bool done = false;
    STR::recognizeNearestWord(capture(), "fr", [&](auto, auto) { done = true; });
    spinUntil([&] { return done; });
  }
  benchmark::RegisterBenchmark("CaptureRootRegion", BM_CaptureRootRegion)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CaptureImageAroundCursor", BM_CaptureImageAroundCursor)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Recognize", BM_Recognize)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RecognizeOnWorker", BM_RecognizeOnWorker)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("WholeFallback", BM_WholeFallback)->Unit(benchmark::kMillisecond);
  // QApplication has already taken its own options out of argv; the benchmark library parses what
  // remains.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The window has to stay up until the last benchmark has run, as each capture reads it from the
  // screen.
  window.kill();
  window.waitForFinished();
  return 0;
}
