// The glossmere binary with saves still on their way to a slow disk (every fsync
// held, through the preloaded glossmere_slow_disk) when the process is told to
// end in each way a desktop ends it: the saves land whole before it exits. And
// under a file-size limit smaller than a save, the save fails as on a full disk
// and the program runs on.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "TestEnv.h"

using namespace std::chrono_literals;

namespace {

// An X server of the test's own, so that it can go away under the program.
struct XServer {
  QProcess process;
  QString display;

  XServer() {
    process.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!process.waitForStarted(10000)) return;
    QByteArray out;
    while (!out.contains('\n') && process.waitForReadyRead(10000)) out += process.readAllStandardOutput();
    if (out.contains('\n')) display = ":" + QString::fromLatin1(out.trimmed());
  }
  ~XServer() { stop(); }
  void stop() {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(5000);
  }
};

struct Program {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  QProcess process;
  QString errors;

  explicit Program(const QString& display) {
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    const QString runtime = home.filePath("run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("DISPLAY", display);
  }
  ~Program() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
  QString preferencesPath() const { return home.filePath("config/Glossmere/Glossmere.json"); }
  void slowDisk(int fsyncMs) {
    env.insert("LD_PRELOAD", GLOSSMERE_SLOW_DISK);
    env.insert("GLOSSMERE_SLOW_DISK_MS", QString::number(fsyncMs));
    env.insert("GLOSSMERE_SLOW_DISK_LOG", home.filePath("disk.log"));
  }
  QByteArray diskLog() const {
    QFile f(home.filePath("disk.log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void start() {
    process.setProcessEnvironment(env);
    process.start(GLOSSMERE_BINARY, {});
    ASSERT_TRUE(process.waitForStarted(10000));
  }
  bool waitForErrorLine(const QString& line) {
    return gm::test::waitUntil(
        [&] {
          errors += QString::fromUtf8(process.readAllStandardError());
          return errors.contains(line);
        },
        20s);
  }
  bool waitForExit() {
    const bool ended = gm::test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60s);
    errors += QString::fromUtf8(process.readAllStandardError());
    return ended;
  }
};

TEST(SavesAtExit, PendingSavesOnASlowDiskLandWholeHoweverTheProcessIsEnded) {
  const struct {
    const char* how;
    int signal;  // sent to the program; 0: its X server goes away
    int exitCode;
  } cases[] = {
      {"the X server goes away", 0, 1},
      {"SIGHUP", SIGHUP, 0},
      {"SIGTERM", SIGTERM, 0},
      {"SIGINT", SIGINT, 0},
  };
  for (const auto& c : cases) [&] {
    SCOPED_TRACE(c.how);
    XServer x;
    ASSERT_FALSE(x.display.isEmpty());
    Program run(x.display);
    run.slowDisk(3000);
    QElapsedTimer sinceStart;
    sinceStart.start();
    run.start();
    // A new user's start saves the preferences; end the program while the first
    // save waits for the disk, 2 s in, with its start-up work still going on.
    const QString folder = run.home.filePath("config/Glossmere/");
    ASSERT_TRUE(gm::test::waitUntil([&] { return run.diskLog().contains(" " + folder.toUtf8()); }, 20s))
        << run.diskLog().toStdString();
    gm::test::spinFor(std::chrono::milliseconds(std::max<qint64>(0, 2000 - sinceStart.elapsed())));
    ASSERT_FALSE(QFile::exists(run.preferencesPath()));
    if (c.signal) {
      ::kill(static_cast<pid_t>(run.process.processId()), c.signal);
    } else {
      x.stop();
    }
    ASSERT_TRUE(run.waitForExit()) << run.errors.toStdString();
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit) << run.errors.toStdString();
    EXPECT_EQ(run.process.exitCode(), c.exitCode) << run.errors.toStdString();
    QFile saved(run.preferencesPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << run.errors.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(saved.readAll()).isObject());
    EXPECT_EQ(QDir(run.home.filePath("config/Glossmere")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Glossmere.json"});
  }();
}

TEST(SavesAtExit, ASaveBeyondTheFileSizeLimitFailsAndTheProgramRunsOn) {
  XServer x;
  ASSERT_FALSE(x.display.isEmpty());
  Program run(x.display);
  // Preferences larger than the limit: each save of them at start fails.
  QDir().mkpath(run.home.filePath("config/Glossmere"));
  const QByteArray preferences = R"({"onboardingComplete": true, "targetLanguage": "fr", "filler": ")" +
                                 QByteArray(1500000, 'x') + "\"}";
  {
    QFile f(run.preferencesPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(preferences), preferences.size());
  }
  run.process.setChildProcessModifier([] {
    const rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  run.start();
  ASSERT_TRUE(run.waitForErrorLine("[UserDefaults] Could not write " + run.preferencesPath() + ": File too large\n"))
      << run.errors.toStdString();
  gm::test::spinFor(500ms);
  ASSERT_EQ(run.process.state(), QProcess::Running) << run.errors.toStdString();
  run.process.terminate();
  ASSERT_TRUE(run.waitForExit());
  EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.process.exitCode(), 0);
  QFile kept(run.preferencesPath());
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), preferences);
  EXPECT_EQ(QDir(run.home.filePath("config/Glossmere")).entryList(QDir::Files | QDir::Hidden),
            QStringList{"Glossmere.json"});
}

}  // namespace
