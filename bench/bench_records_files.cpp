// Whole-file save and load of the learning records at realistic sizes.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <benchmark/benchmark.h>

#include "platform/core/Log.h"
#include "platform/core/Uuid.h"
#include "records/JSONArrayFile.h"

using namespace gm;

namespace {
std::vector<ReviewCard> makeDeck(int n) {
  std::vector<ReviewCard> deck;
  deck.reserve(n);
  for (int i = 0; i < n; ++i) {
    ReviewCard c;
    c.id = newUuid();
    c.sourceText = QStringLiteral("word%1").arg(i);
    c.translation = QStringLiteral("translation %1").arg(i);
    c.targetLanguage = QStringLiteral("fr");
    c.direction = DetectedDirection::EnglishToTarget;
    c.nextNotificationDate = 7.0e8 + i;
    c.dateAdded = 7.0e8 + i * 0.5;
    if (i % 3 == 0) c.lastShownDate = 7.0e8 + i * 0.25;
    deck.push_back(std::move(c));
  }
  return deck;
}

std::vector<UsageEvent> makeEvents(int n) {
  std::vector<UsageEvent> events;
  events.reserve(n);
  for (int i = 0; i < n; ++i) events.push_back({i % 4 ? UsageEventType::Lookup : UsageEventType::Review, 7.0e8 + i * 61.7});
  return events;
}

template <typename T>
void saveBench(benchmark::State& state, const std::vector<T>& list) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/file.json";
  for (auto _ : state) saveJSONFile(list, path, "Bench");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}

template <typename T>
void loadBench(benchmark::State& state, const std::vector<T>& list) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/file.json";
  saveJSONFile(list, path, "Bench");
  for (auto _ : state) {
    auto loaded = loadJSONFile<T>(path, "Bench");
    benchmark::DoNotOptimize(loaded);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
}  // namespace

// A damaged file of 50 MB of nesting: found too deep while parsing and moved
// aside; maxrss_MB is the process's peak resident size afterwards.
static void BM_RejectNested50MB(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/file.json";
  {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(25 * 1024 * 1024, '[') + QByteArray(25 * 1024 * 1024, ']'));
  }
  LogSink previous = setLogSink([](LogChannel, const QString&) {});
  for (auto _ : state) {
    auto loaded = loadJSONFile<ReviewCard>(path, "Bench");
    benchmark::DoNotOptimize(loaded);
    state.PauseTiming();
    const QStringList moved = QDir(dir.path()).entryList({"file.json.corrupt-*"});
    if (moved.size() != 1 || !QFile::rename(dir.path() + "/" + moved.first(), path)) state.SkipWithError("not moved aside");
    state.ResumeTiming();
  }
  setLogSink(std::move(previous));
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["maxrss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

static void BM_SaveDeck10k(benchmark::State& state) { saveBench(state, makeDeck(10000)); }
static void BM_LoadDeck10k(benchmark::State& state) { loadBench(state, makeDeck(10000)); }
static void BM_SaveEvents100k(benchmark::State& state) { saveBench(state, makeEvents(100000)); }
static void BM_LoadEvents100k(benchmark::State& state) { loadBench(state, makeEvents(100000)); }
BENCHMARK(BM_RejectNested50MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDeck10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDeck10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEvents100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEvents100k)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
