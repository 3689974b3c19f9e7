// The review window on a 10,000-card deck: opening it (show() until its first
// frame is painted and flushed) and one verdict (status change, file rewrite,
// review event and re-plan, then the session's own queue change).
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchDataFolder.h"
#include "QtBenchmarkMain.h"
#include "platform/core/Folders.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"
#include "platform/notifications/FreedesktopNotificationCenter.h"
#include "records/JSONArrayFile.h"
#include "records/NotificationScheduler.h"
#include "records/ReviewDeckStore.h"
#include "records/UsageEventStore.h"
#include "review/ReviewDeckView.h"
#include "review/ReviewDeckWindowManager.h"

using namespace gm;

namespace {
constexpr int kCards = 10000;

struct Env {
  bench::DataFolder folder;
  Env() {
    reset();
    QDir().mkpath(appSupportDirectory());
    std::vector<ReviewCard> deck;
    for (int i = 0; i < kCards; ++i) {
      ReviewCard c;
      c.id = newUuid();
      c.sourceText = QStringLiteral("word%1").arg(i);
      c.translation = QStringLiteral("translation %1").arg(i);
      c.targetLanguage = QStringLiteral("fr");
      c.direction = DetectedDirection::EnglishToTarget;
      c.status = i % 5 == 0 ? CardStatus::KnowIt : CardStatus::New;
      c.nextNotificationDate = 7.0e8 + i;
      c.dateAdded = 7.0e8 + i;
      deck.push_back(std::move(c));
    }
    saveJSONFile(deck, appSupportDirectory() + "/review_deck.json", "Bench");
    ReviewDeckStore::shared();
  }
  ~Env() {
    ReviewDeckWindowManager::resetShared();
    reset();
  }
  static void reset() {
    NotificationScheduler::resetShared();
    ReviewDeckStore::resetShared();
    UsageEventStore::resetShared();
  }
};

// Notes when the window itself is painted; the flush follows in the same dispatch.
struct PaintWatch : QObject {
  bool painted = false;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted = true;
    return false;
  }
};

void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

static void BM_OpenReviewWindow10k(benchmark::State& state) {
  Env env;
  auto& manager = ReviewDeckWindowManager::shared();
  for (auto _ : state) {
    manager.show();
    PaintWatch watch;
    manager.window()->installEventFilter(&watch);
    while (!watch.painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.PauseTiming();
    manager.window()->removeEventFilter(&watch);
    manager.window()->close();
    settle();
    state.ResumeTiming();
  }
  state.SetLabel(std::to_string(manager.view()->queue().size()) + " cards in the session");
}

static void BM_Verdict10k(benchmark::State& state) {
  Env env;
  ReviewDeckView view;
  view.startSession();
  for (auto _ : state) {
    view.answer(CardStatus::ReviewAgain);
    state.PauseTiming();
    settle();  // the plan's hand-over to the centre runs later, as in the product
    state.ResumeTiming();
  }
  state.SetLabel(std::to_string(view.queue().size()) + " cards in the session");
}

BENCHMARK(BM_OpenReviewWindow10k)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Verdict10k)->Unit(benchmark::kMillisecond)->Iterations(50);

GLOSSMERE_QT_BENCHMARK_MAIN(QApplication)
