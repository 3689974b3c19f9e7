// Whole-file save and load of the learning records at realistic sizes.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <benchmark/benchmark.h>

#include "platform/core/AtomicFile.h"
#include "platform/core/FileWriter.h"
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

// The event loop's share of a save once the application runs: the records
// turned into bytes and handed to the writer thread, whose work is left out.
// Before each save `edit` changes the list as a store does (one record).
template <typename T, typename Edit>
void mainThreadSaveBench(benchmark::State& state, std::vector<T> list, Edit edit) {
  QTemporaryDir dir;
  JSONArrayFile file(dir.path() + "/file.json", "Bench");
  FileWriter& writer = FileWriter::shared();
  writer.setBackground(true);
  file.save(list);
  size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    writer.drain();
    edit(list, i++);
    state.ResumeTiming();
    file.save(list);
  }
  writer.drain();
  writer.setBackground(false);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}

// The bytes alone, without a file.
template <typename T>
void encodeBench(benchmark::State& state, const std::vector<T>& list) {
  size_t bytes = 0;
  for (auto _ : state) {
    QByteArray text = encodeJSONArray(list);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["file_kB"] = static_cast<double>(bytes) / 1024.0;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}

// The writer thread's share: the atomic replacement of the file with bytes already made.
template <typename T>
void writeBench(benchmark::State& state, const std::vector<T>& list) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/file.json";
  const QByteArray bytes = encodeJSONArray(list);
  for (auto _ : state) {
    if (!writeFileAtomically(path, bytes)) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The same replacement without the flushes to disk (not a safe save): the difference
// from writeBench is what the flushes cost on this disk.
template <typename T>
void writeWithoutFlushBench(benchmark::State& state, const std::vector<T>& list) {
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.path() + "/file.json");
  const QByteArray temp = path + ".tmp";
  const QByteArray text = encodeJSONArray(list);
  for (auto _ : state) {
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const bool ok = fd >= 0 && ::write(fd, text.constData(), text.size()) == text.size();
    if (fd >= 0) ::close(fd);
    if (!ok || ::rename(temp.constData(), path.constData()) != 0) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * text.size());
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

// A whole save on the calling thread, as before the application turns the writer on.
static void BM_SaveDeck10k(benchmark::State& state) { saveBench(state, makeDeck(10000)); }
static void BM_SaveDeck10kMainThread(benchmark::State& state) {
  mainThreadSaveBench(state, makeDeck(10000), [](std::vector<ReviewCard>& deck, size_t i) {
    deck[i * 7919 % deck.size()].nextNotificationDate += 60;
  });
}
static void BM_EncodeDeck10k(benchmark::State& state) { encodeBench(state, makeDeck(10000)); }
static void BM_WriteDeck10k(benchmark::State& state) { writeBench(state, makeDeck(10000)); }
static void BM_WriteDeck10kWithoutFlush(benchmark::State& state) { writeWithoutFlushBench(state, makeDeck(10000)); }
static void BM_LoadDeck10k(benchmark::State& state) { loadBench(state, makeDeck(10000)); }
static void BM_SaveEvents100k(benchmark::State& state) { saveBench(state, makeEvents(100000)); }
static void BM_SaveEvents100kMainThread(benchmark::State& state) {
  mainThreadSaveBench(state, makeEvents(100000), [](std::vector<UsageEvent>& events, size_t) {
    events.push_back({UsageEventType::Lookup, events.back().date + 5});
  });
}
static void BM_EncodeEvents100k(benchmark::State& state) { encodeBench(state, makeEvents(100000)); }
static void BM_LoadEvents100k(benchmark::State& state) { loadBench(state, makeEvents(100000)); }
BENCHMARK(BM_RejectNested50MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDeck10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDeck10kMainThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDeck10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDeck10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDeck10kWithoutFlush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDeck10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEvents100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEvents100kMainThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeEvents100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEvents100k)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
