// Cost of the word and passage cards on the main thread: the example fitting,
// the panel measurements made at every card change, and a whole card change.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"
#include "lookup/HoverOverlayWindow.h"
#include "lookup/TranslationOverlayWindow.h"

using namespace gm;

namespace {

// About 210 characters in one paragraph. BM_FitToLines passes it alone with a limit of 3 lines,
// while liveCard joins two copies with a newline.
const QString kExample = QStringLiteral(
    "It was pure serendipity that we met on the train that morning, long before either of us had any idea where the "
    "journey would take us or how many stations we would pass before the sun finally set over the hills.");

HoverOverlayView liveCard() {
  return HoverOverlayView(HoverOverlayView::State::liveLookup("serendipity", "sérendipité", "a happy accident"),
                          QStringLiteral("EN → FR"), QStringLiteral("n."), kExample + "\n" + kExample,
                          QStringLiteral("fr"), [] {});
}

void BM_FitToLines(benchmark::State& state) {
  // Fetched before the loop, so the font lookup stays out of the figure.
  const QFont& f = HoverOverlayView::exampleFont();
  for (auto _ : state) benchmark::DoNotOptimize(HoverOverlayView::fitToLines(kExample, f, 3));
}
BENCHMARK(BM_FitToLines)->Unit(benchmark::kMicrosecond);

void BM_WordCardFittingSize(benchmark::State& state) {
  const HoverOverlayView card = liveCard();
  for (auto _ : state) benchmark::DoNotOptimize(HoverOverlayWindow::fittingSize(card));
}
BENCHMARK(BM_WordCardFittingSize)->Unit(benchmark::kMicrosecond);

void BM_WordPanelShowCard(benchmark::State& state) {
  HoverOverlayWindow panel;
  panel.lastTrackedPoint = QPointF(400, 400);
  const HoverOverlayView card = liveCard();
  for (auto _ : state) {
    panel.showCard(card);
    // Objects released with deleteLater are deleted only when control returns to an event loop,
    // and none runs between iterations. Without this call they would pile up for the whole run;
    // their deletion is therefore part of the measured time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_WordPanelShowCard)->Unit(benchmark::kMicrosecond);

void BM_PassageHeight(benchmark::State& state) {
  QStringList lines;
  for (int i = 0; i < 30; ++i) lines << QStringLiteral("Line %1 of a long passage that wraps across the card.").arg(i);
  const TranslationOverlayView card(lines.join(' '), lines.join(' '), std::nullopt, QStringLiteral("Live"), true,
                                    QStringLiteral("EN → FR"));
  for (auto _ : state) benchmark::DoNotOptimize(TranslationOverlayWindow::passageHeight(card));
}
BENCHMARK(BM_PassageHeight)->Unit(benchmark::kMicrosecond);

}  // namespace

// QFont needs an application object. BENCHMARK only registers the functions during static
// initialisation; their bodies run after main has constructed the QApplication.
GLOSSMERE_QT_BENCHMARK_MAIN(QApplication)
