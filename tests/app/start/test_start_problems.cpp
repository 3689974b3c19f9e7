// The glossmere binary started where it cannot work as usual: without a usable
// display it exits with one line saying what is missing; without its data
// folder or its single-instance socket it says so and runs on.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestEnv.h"

namespace {

struct Start {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  QProcess process;

  Start() {
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    setRuntimeDir(home.filePath("run"));
  }
  ~Start() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
  void setRuntimeDir(const QString& dir) {
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", dir);
  }
  void start() {
    process.setProcessEnvironment(env);
    process.start(GLOSSMERE_BINARY, {});
    ASSERT_TRUE(process.waitForStarted(10000));
  }
  QString errorOutput() { return QString::fromUtf8(process.readAllStandardError()); }
};

TEST(AppStart, WithoutAUsableDisplayOneLineSaysWhyAndTheExitStatusIsNotZero) {
  const QString prefix = "[DisplayConnection] Glossmere needs an X11 desktop session: ";
  const struct {
    const char* display;  // nullptr: unset
    const char* wayland;
    QString line;
  } cases[] = {
      {nullptr, nullptr,
       prefix + "no DISPLAY is set. Start Glossmere from a terminal or the application menu of a desktop session."},
      {"", nullptr,
       prefix + "no DISPLAY is set. Start Glossmere from a terminal or the application menu of a desktop session."},
      {nullptr, "wayland-0",
       prefix + "no DISPLAY is set. This Wayland session runs no XWayland: turn it on (install the xwayland package) "
                "or log in to an X11 session, then start Glossmere again."},
      {":9999", nullptr,
       prefix + "the display :9999 cannot be opened. Check that its X server is running and that this user may "
                "connect to it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    Start s;
    s.env.remove("DISPLAY");
    s.env.remove("WAYLAND_DISPLAY");
    if (c.display) s.env.insert("DISPLAY", c.display);
    if (c.wayland) s.env.insert("WAYLAND_DISPLAY", c.wayland);
    s.start();
    ASSERT_TRUE(s.process.waitForFinished(20000));
    EXPECT_EQ(s.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s.process.exitCode(), 1);
    // Only this line: nothing of Qt's advice about reinstalling.
    EXPECT_EQ(s.errorOutput(), c.line + "\n");
  }
}

// Runs until `line` is on standard error, then stays up until asked to quit.
void expectRunsOnAfter(Start& s, const QString& line) {
  QString output;
  const bool said = gm::test::waitUntil(
      [&] {
        output += s.errorOutput();
        return output.contains(line);
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(said) << output.toStdString();
  gm::test::spinFor(std::chrono::milliseconds(500));
  EXPECT_EQ(s.process.state(), QProcess::Running) << output.toStdString();
  s.process.terminate();
  ASSERT_TRUE(s.process.waitForFinished(20000));
  EXPECT_EQ(s.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(s.process.exitCode(), 0);
}

TEST(AppStart, AnUncreatableDataFolderIsNamedWithItsReasonAndTheProgramRunsOn) {
  Start s;
  // A file where the data folder's parent should be: no user, root included, gets it.
  const QString blocked = s.home.filePath("data-is-a-file");
  QFile file(blocked);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  s.env.insert("XDG_DATA_HOME", blocked);
  s.start();
  expectRunsOnAfter(s, "[AppDelegate] Could not create the data folder " + blocked +
                           "/Glossmere: Not a directory. Cards, lookups and statistics are kept only until "
                           "Glossmere quits.");
}

TEST(AppStart, ASocketThatCannotBeMadeIsNamedAndTheProgramRunsOn) {
  Start s;
  // A runtime folder so deep that no socket address can hold a path in it.
  const QString deep = s.home.filePath(QString(120, 'r'));
  s.setRuntimeDir(deep);
  s.start();
  expectRunsOnAfter(s, "[SingleInstance] Could not create the single-instance socket " + deep + "/glossmere-" +
                           QString::number(getuid()) +
                           ".socket: the path is too long for a socket; Glossmere runs on, but a second start "
                           "will not find this one.");
}

}  // namespace
