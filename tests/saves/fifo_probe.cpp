// A FIFO at each cache path, run by hand:
//
//   glossmere_fifo_probe [--pairs de:en,ru:en] [--bound-seconds S] [--folder DIR]
//
// First fills a fresh cache folder: a child loads each pair's data as the program
// does (the language warm-up on the pool, a session, a first word) while its main
// thread keeps running direction checks. Then, for every file the child left under
// the cache folder, puts a FIFO (no writer ever comes) at its path and starts the
// child again. It must answer and quit within the bound, leaving a regular file at
// the path again; one that hangs is sent SIGTERM, which must end it. Exit status 0
// when every file passed.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <sys/stat.h>

#include <qcoro/qcorotask.h>

#include "lookup/DirectionDetection.h"
#include "platform/core/QuitSignals.h"
#include "platform/language/LanguageWarmUp.h"
#include "platform/translation/TranslationEngine.h"

namespace {

void say(const QString& line) {
  std::printf("%s\n", line.toLocal8Bit().constData());
  std::fflush(stdout);
}

// The child: warm-up, sessions and first words on the pool and the event loop,
// direction checks on the main thread every 20 ms; quits once every pair answered.
int child(const QStringList& pairs) {
  gm::QuitSignals quitSignals;
  QObject::connect(&quitSignals, &gm::QuitSignals::quitRequested, qApp, [] { QCoreApplication::quit(); });
  auto engine = gm::makeLinuxTranslationEngine();
  int answered = 0, checks = 0;
  QTimer checking;
  QObject::connect(&checking, &QTimer::timeout, [&] {
    for (const QString& pair : pairs) gm::textLooksLikeTargetLanguage(QStringLiteral("house"), pair.section(':', 0, 0));
    ++checks;
  });
  checking.start(20);
  std::vector<QCoro::Task<void>> running;
  for (const QString& pair : pairs) {
    const QString from = pair.section(':', 0, 0), to = pair.section(':', 1, 1);
    gm::warmUpLanguageServices(from);
    running.push_back([](std::shared_ptr<gm::TranslationEngine> e, QString from, QString to,
                         int* answered) -> QCoro::Task<void> {
      try {
        auto session = co_await e->makeSession(gm::LocaleLanguage(from), gm::LocaleLanguage(to));
        const QString word = from == u"ru" ? QStringLiteral("дом") : QStringLiteral("Haus");
        say(QStringLiteral("%1→%2: %3").arg(from, to, co_await session->translate(word)));
      } catch (const std::exception& error) {
        say(QStringLiteral("%1→%2 failed: %3").arg(from, to, QString::fromLocal8Bit(error.what())));
      }
      ++*answered;
    }(engine, from, to, &answered));
  }
  QTimer done;
  QObject::connect(&done, &QTimer::timeout, [&] {
    if (answered == int(pairs.size()) && checks >= 5) QCoreApplication::quit();
  });
  done.start(50);
  QCoreApplication::exec();
  say(QStringLiteral("checks: %1").arg(checks));
  QThreadPool::globalInstance()->waitForDone();  // as the program's exit waits for its workers
  engine.reset();
  return answered == int(pairs.size()) ? 0 : 1;
}

struct Run {
  bool finished = false;
  bool endedBySigterm = false;
  int exitCode = -1;
  QString output;
};

Run runChild(const QString& cacheHome, const QStringList& pairs, int boundSeconds) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), pairs.join(u',')});
  Run r;
  if (!p.waitForStarted()) return r;
  r.finished = p.waitForFinished(boundSeconds * 1000);
  if (!r.finished) {
    p.terminate();
    r.endedBySigterm = p.waitForFinished(5000);
    if (!r.endedBySigterm) {
      p.kill();
      p.waitForFinished();
    }
  } else {
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  r.output = QString::fromUtf8(p.readAll()).trimmed();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.value(0) == u"--child") return child(args.value(1).split(u',', Qt::SkipEmptyParts));

  QStringList pairs = {QStringLiteral("de:en"), QStringLiteral("ru:en")};
  int bound = 60;
  QString folder;
  for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == u"--pairs") pairs = args[i + 1].split(u',', Qt::SkipEmptyParts);
    else if (args[i] == u"--bound-seconds") bound = args[i + 1].toInt();
    else if (args[i] == u"--folder") folder = args[i + 1];
    else {
      std::fprintf(stderr, "usage: %s [--pairs de:en,ru:en] [--bound-seconds S] [--folder DIR]\n", argv[0]);
      return 2;
    }
  }
  QTemporaryDir temporary;
  const QString cacheHome = folder.isEmpty() ? temporary.path() : folder;
  const QString caches = cacheHome + QStringLiteral("/Glossmere");

  const Run first = runChild(cacheHome, pairs, bound * 4);
  if (!first.finished || first.exitCode != 0) {
    say(QStringLiteral("The first run (filling %1) did not end well:\n%2").arg(caches, first.output));
    return 1;
  }
  QStringList files;
  for (QDirIterator it(caches, QDir::Files); it.hasNext();) files << it.next();
  files.sort();
  say(QStringLiteral("%1 cache files in %2").arg(files.size()).arg(caches));
  int failed = 0;
  for (const QString& file : files) {
    QFile::remove(file);
    if (::mkfifo(QFile::encodeName(file).constData(), 0600) != 0) {
      say(QStringLiteral("FAIL %1: cannot make a FIFO there").arg(file));
      ++failed;
      continue;
    }
    QElapsedTimer timer;
    timer.start();
    const Run r = runChild(cacheHome, pairs, bound);
    const QFileInfo now(file);
    const bool replaced = now.isFile() && !now.isSymLink();
    const QString name = QFileInfo(file).fileName();
    if (r.finished && r.exitCode == 0 && replaced) {
      say(QStringLiteral("ok   %1 (%2 ms)").arg(name).arg(timer.elapsed()));
    } else {
      ++failed;
      say(QStringLiteral("FAIL %1: %2%3\n%4")
              .arg(name,
                   r.finished ? QStringLiteral("exit %1").arg(r.exitCode)
                              : QStringLiteral("hung past %1 s; SIGTERM %2").arg(bound).arg(
                                    r.endedBySigterm ? QStringLiteral("ended it") : QStringLiteral("did not end it")),
                   replaced ? QString() : QStringLiteral("; no regular file at the path"), r.output));
      if (!replaced) QFile::remove(file);
    }
  }
  say(failed == 0 ? QStringLiteral("Every cache file passed.") : QStringLiteral("%1 failed.").arg(failed));
  return failed == 0 ? 0 : 1;
}
