#pragma once

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace gm::test {

// A window in another process, driven one command line at a time over stdin.
class TargetProcess {
 public:
  enum class Kind { Qt, Gtk };

  // `environment`: variables added to the target's, such as a toolkit's scale.
  TargetProcess(Kind kind, const QString& text, int x, int y, const QStringList& environment = {}) {
    const QStringList args{text, QString::number(x), QString::number(y)};
    if (!environment.isEmpty()) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      for (const QString& pair : environment) env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
      process_.setProcessEnvironment(env);
    }
    if (kind == Kind::Qt) {
      process_.start(QStringLiteral(GLOSSMERE_QT_TARGET), args);
    } else {
      process_.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(GLOSSMERE_GTK_TARGET)} + args);
    }
    started_ = process_.waitForStarted(5000) && readLine() == QLatin1String("ready");
  }

  // Closing stdin is the request to quit: the Qt target leaves its event loop at end of input. A
  // helper still running after two seconds is killed, so its window does not linger into the next
  // test.
  ~TargetProcess() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(2000)) {
      process_.kill();
      process_.waitForFinished(2000);
    }
  }

  bool started() const { return started_; }

  QString ask(const QString& command) {
    process_.write((command + QLatin1Char('\n')).toUtf8());
    process_.waitForBytesWritten(1000);
    return readLine();
  }

  // Root-window coordinates answered by a "point", "button", "blank" or "password" command.
  QPoint pointFor(const QString& command) {
    const QStringList parts = ask(command).split(QLatin1Char(' '));
    // Another reply, such as "error" or the empty string of a timed-out read, becomes (-1, -1).
    if (parts.size() != 3 || parts[0] != QLatin1String("at")) return {-1, -1};
    return {parts[1].toInt(), parts[2].toInt()};
  }

 private:
  QString readLine() {
    while (!process_.canReadLine()) {
      // The limit applies to one wait, not to the whole line: a partial line that arrives starts a
      // new wait.
      if (!process_.waitForReadyRead(10000)) return {};
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
  }

  QProcess process_;
  bool started_ = false;
};

}  // namespace gm::test
