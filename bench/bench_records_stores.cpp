// Store operations at 10,000 records: each change rewrites the whole file, and a
// re-plan sorts the deck and replaces 60 pending reminders.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchDataFolder.h"
#include "QtBenchmarkMain.h"
#include "platform/core/FileWriter.h"
#include "platform/core/Folders.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"
#include "platform/notifications/FreedesktopNotificationCenter.h"
#include "records/ConfusionLogStore.h"
#include "records/JSONArrayFile.h"
#include "records/NotificationScheduler.h"
#include "records/ReviewDeckStore.h"

using namespace gm;

namespace {
constexpr int kRecords = 10000;

struct Env {
  bench::DataFolder folder;
  Env() {
    reset();
    QDir().mkpath(appSupportDirectory());
  }
  ~Env() {
    reset();
  }
  static void reset() {
    NotificationScheduler::resetShared();
    ReviewDeckStore::resetShared();
    ConfusionLogStore::resetShared();
  }
};

void writeDeck(int n) {
  std::vector<ReviewCard> deck;
  for (int i = 0; i < n; ++i) {
    ReviewCard c;
    c.id = newUuid();
    c.sourceText = QStringLiteral("word%1").arg(i);
    c.translation = QStringLiteral("translation %1").arg(i);
    c.targetLanguage = QStringLiteral("fr");
    c.direction = DetectedDirection::EnglishToTarget;
    c.status = i % 5 == 0 ? CardStatus::KnowIt : CardStatus::New;
    c.nextNotificationDate = 7.0e8 + i;
    c.dateAdded = 7.0e8 + i;
    if (i % 3) c.lastShownDate = 7.0e8 + (i * 7919 % n);
    deck.push_back(std::move(c));
  }
  saveJSONFile(deck, appSupportDirectory() + "/review_deck.json", "Bench");
}

void writeLog(int n) {
  std::vector<ConfusionLogEntry> log;
  for (int i = 0; i < n; ++i) {
    log.push_back({QStringLiteral("Word%1").arg(i), QStringLiteral("translation %1").arg(i), 1 + i % 7, 7.0e8 + i,
                   QStringLiteral("Firefox")});
  }
  saveJSONFile(log, appSupportDirectory() + "/confusion_log.json", "Bench");
}
}  // namespace

// An existing text near the end of the log: a scan of almost every entry, then the rewrite.
static void BM_ConfusionLogRecord10k(benchmark::State& state) {
  Env env;
  writeLog(kRecords);
  auto& log = ConfusionLogStore::shared();
  int i = 0;
  for (auto _ : state) log.record(QStringLiteral("word%1").arg(kRecords - 1 - (i++ % 10)), "t", QString("Mail"));
  state.SetLabel(std::to_string(log.entries().size()) + " entries");
}

// An existing card near the end of the deck (an update: scan and rewrite, no re-plan).
static void BM_AddOrUpdateCard10k(benchmark::State& state) {
  Env env;
  writeDeck(kRecords);
  auto& deck = ReviewDeckStore::shared();
  int i = 0;
  for (auto _ : state) {
    deck.addOrUpdateCard(QStringLiteral("WORD%1").arg(kRecords - 1 - (i++ % 10) * 5 - 1), "t", true, QString("fr"),
                         DetectedDirection::EnglishToTarget);
  }
  state.SetLabel(std::to_string(deck.cards().size()) + " cards");
}

// The same with the file writer on, as the application runs: the event loop's
// share (the scan, the change and the bytes handed over), the writing left out.
static void BM_AddOrUpdateCard10kMainThread(benchmark::State& state) {
  Env env;
  writeDeck(kRecords);
  auto& deck = ReviewDeckStore::shared();
  FileWriter& writer = FileWriter::shared();
  writer.setBackground(true);
  int i = 0;
  for (auto _ : state) {
    deck.addOrUpdateCard(QStringLiteral("WORD%1").arg(kRecords - 1 - (i++ % 10) * 5 - 1), "t", true, QString("fr"),
                         DetectedDirection::EnglishToTarget);
    state.PauseTiming();
    writer.drain();
    state.ResumeTiming();
  }
  writer.setBackground(false);
  state.SetLabel(std::to_string(deck.cards().size()) + " cards");
}

// The plan of a 10,000-card deck handed to the centre: 60 removals and 60 adds.
static void BM_Replan10k(benchmark::State& state) {
  Env env;
  writeDeck(kRecords);
  ReviewDeckStore::shared();
  auto& scheduler = NotificationScheduler::shared();
  for (auto _ : state) {
    scheduler.reschedule();
    QCoreApplication::processEvents();
  }
  auto pending = env.folder.center.pendingRequests();
  int count = 0;
  pending.then([&](const QList<NotificationRequest>& list) { count = static_cast<int>(list.size()); });
  QCoreApplication::processEvents();
  state.SetLabel(std::to_string(count) + " pending");
}

// Planning alone (candidates, stable sort, 60 slots).
static void BM_PlannedCards10k(benchmark::State& state) {
  Env env;
  writeDeck(kRecords);
  const auto& cards = ReviewDeckStore::shared().cards();
  for (auto _ : state) benchmark::DoNotOptimize(NotificationScheduler::plannedCards(cards));
}

BENCHMARK(BM_ConfusionLogRecord10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddOrUpdateCard10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddOrUpdateCard10kMainThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replan10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlannedCards10k)->Unit(benchmark::kMillisecond);

GLOSSMERE_QT_BENCHMARK_MAIN(QCoreApplication)
