#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "TestEnv.h"
#include "platform/core/FileWriter.h"

using namespace gm;
using namespace std::chrono_literals;

namespace {

struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  QStringList begun;
  QStringList written;
  QList<Qt::HANDLE> threads;
  bool held = false;  // writes wait at their start until released
  FileWriter::WriteFunction function(int delayMs = 0, bool ok = true) {
    return [this, delayMs, ok](const QString& path, const QByteArray& bytes, QString* error) {
      const QString entry = path + "=" + QString::fromUtf8(bytes);
      {
        std::unique_lock lock(mutex);
        begun << entry;
        changed.notify_all();
        changed.wait(lock, [this] { return !held; });
      }
      if (delayMs) QThread::msleep(delayMs);
      std::lock_guard lock(mutex);
      written << entry;
      threads << QThread::currentThreadId();
      if (!ok) *error = "disk full";
      return ok;
    };
  }
  void hold() {
    std::lock_guard lock(mutex);
    held = true;
  }
  void release() {
    std::lock_guard lock(mutex);
    held = false;
    changed.notify_all();
  }
  // Until `count` writes have begun.
  void waitForBegun(qsizetype count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return begun.size() >= count; });
  }
};

TEST(FileWriter, InTheBackgroundWritesKeepTheirOrderAndFailuresComeBackToTheCaller) {
  FileWriter writer;
  writer.setBackground(true);
  Recorder r;
  QStringList failures;
  const Qt::HANDLE main = QThread::currentThreadId();
  Qt::HANDLE failureThread = nullptr;
  // The first write is slow: the later ones wait for it, none overtakes.
  writer.write("a", "1", r.function(80), {});
  r.waitForBegun(1);
  writer.write("b", "1", r.function(), {});
  writer.write("a", "2", r.function(0, false), [&](const QString& e) {
    failures << e;
    failureThread = QThread::currentThreadId();
  });
  // Handing over does not wait for the disk.
  {
    std::lock_guard lock(r.mutex);
    EXPECT_TRUE(r.written.isEmpty());
  }
  writer.drain();
  EXPECT_EQ(r.written, (QStringList{"a=1", "b=1", "a=2"}));
  for (Qt::HANDLE t : r.threads) EXPECT_NE(t, main);
  EXPECT_EQ(failures, QStringList{"disk full"});
  EXPECT_EQ(failureThread, main);
  // Delivered once, not again from the event loop.
  test::spinFor(20ms);
  EXPECT_EQ(failures.size(), 1);
}

TEST(FileWriter, OffItWritesAtOnceAfterWhatIsQueued) {
  FileWriter writer;
  Recorder r;
  writer.setBackground(true);
  writer.write("a", "1", r.function(50), {});
  writer.setBackground(false);
  QStringList failures;
  writer.write("a", "2", r.function(0, false), [&](const QString& e) { failures << e; });
  // Written on this thread, after the queued one, with its failure told at once.
  EXPECT_EQ(r.written, (QStringList{"a=1", "a=2"}));
  EXPECT_EQ(r.threads.last(), QThread::currentThreadId());
  EXPECT_EQ(failures, QStringList{"disk full"});
}

TEST(FileWriter, ASaveHandedOverBeforeTheFilesEarlierOneHasBegunReplacesIt) {
  FileWriter writer;
  writer.setBackground(true);
  Recorder r;
  r.hold();
  QStringList failures;
  const auto failed = [&](const QString& e) { failures << e; };
  writer.write("a", "1", r.function(), {});
  r.waitForBegun(1);
  // Behind the disk: each file keeps only its newest bytes, in its first place.
  writer.write("a", "2", r.function(), failed);
  writer.write("b", "1", r.function(), failed);
  writer.write("a", "3", r.function(), failed);
  writer.write("c", "1", r.function(), failed);
  writer.write("b", "2", r.function(), failed);
  writer.write("a", "4", r.function(0, false), failed);
  r.release();
  writer.drain();
  EXPECT_EQ(r.written, (QStringList{"a=1", "a=4", "b=2", "c=1"}));
  // The replaced saves were never tried, so only the last one's failure is told.
  EXPECT_EQ(failures, QStringList{"disk full"});
}

TEST(FileWriter, OnTheWayOutItWaitsForADiskThatMovesAndGivesUpOnOneThatStopped) {
  {
    // Slow writes, each well within the limit though all together are not.
    FileWriter writer;
    writer.setBackground(true);
    Recorder r;
    test::LogCapture log;
    for (const char* path : {"a", "b", "c", "d"}) writer.write(path, "1", r.function(300), {});
    EXPECT_TRUE(writer.drainBeforeExit(std::chrono::milliseconds(1000)));
    EXPECT_EQ(r.written, (QStringList{"a=1", "b=1", "c=1", "d=1"}));
    EXPECT_TRUE(log.logLines().isEmpty());
  }
  {
    // A write that never ends: the one under way and those behind it are named.
    FileWriter writer;
    writer.setBackground(true);
    Recorder r;
    test::LogCapture log;
    r.hold();
    writer.write("/data/deck.json", "1", r.function(), {});
    writer.write("/data/log.json", "1", r.function(), {});
    EXPECT_FALSE(writer.drainBeforeExit(std::chrono::milliseconds(200)));
    EXPECT_TRUE(r.written.isEmpty());
    EXPECT_EQ(log.logLines(),
              (QStringList{"[FileWriter] Quit before /data/deck.json was written: the disk did not finish a write in "
                           "0.2 s. The file keeps its previous content.",
                           "[FileWriter] Quit before /data/log.json was written: the disk did not finish a write in "
                           "0.2 s. The file keeps its previous content."}));
    r.release();
    writer.drain();
  }
}

}  // namespace
