#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

#include "TestEnv.h"
#include "platform/core/FileWriter.h"

using namespace gm;
using namespace std::chrono_literals;

namespace {

struct Recorder {
  std::mutex mutex;
  QStringList written;
  QList<Qt::HANDLE> threads;
  FileWriter::WriteFunction function(int delayMs = 0, bool ok = true) {
    return [this, delayMs, ok](const QString& path, const QByteArray& bytes, QString* error) {
      if (delayMs) QThread::msleep(delayMs);
      std::lock_guard lock(mutex);
      written << path + "=" + QString::fromUtf8(bytes);
      threads << QThread::currentThreadId();
      if (!ok) *error = "disk full";
      return ok;
    };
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

}  // namespace
