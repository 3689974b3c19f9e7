#include "platform/translation/ApertiumPipeline.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

#include "platform/core/FreedMemory.h"
#include "platform/core/Log.h"
#include "platform/translation/TranslationEngine.h"

namespace gm {
namespace {

// A translation that takes longer than this means a stuck program: restart them all.
constexpr int kRequestTimeoutMs = 15000;

// How long the programs get to end after a stop, before they are killed.
constexpr int kEndingMs = 1000;

// bash: a job's status can be waited for after it has ended, and /dev/fd gives both ends
// of a pipe.
constexpr const char* kShell = "/bin/bash";

// How a program ended when the shell stopped it because the last one had ended.
constexpr int kKilledByShell = 128 + SIGTERM;
constexpr int kBrokenPipe = 128 + SIGPIPE;

QString shellQuote(const QString& word) {
  QString quoted = word;
  quoted.replace(u'\'', QStringLiteral("'\\''"));
  return u'\'' + quoted + u'\'';
}

// The programs as jobs of one shell, joined by pipes, their errors discarded. When one
// ends, the ones after it see the end of their input, so the shell waits for the last,
// then ends the rest through its process group (a pid it has reaped could already be
// another process's), reaps them and writes every exit status to its own standard error.
// The shell traps SIGTERM: a stop's ends only the programs, and the shell reaps them.
// (A job's standard input is /dev/null unless it is redirected, hence the first's 0<&0.)
QString shellScript(const QList<QStringList>& commands) {
  QString script = QStringLiteral("trap : TERM\nexec 3>&2 2>/dev/null\n");
  QStringList pids;
  for (qsizetype i = 0; i < commands.size(); ++i) {
    QStringList words;
    for (const QString& word : commands[i]) words.append(shellQuote(word));
    const bool last = i + 1 == commands.size();
    if (!last) script += QStringLiteral("exec 7< <(:); exec 8>/dev/fd/7\n");
    script += words.join(u' ') + (i == 0 ? QStringLiteral(" 0<&0") : QStringLiteral(" <&6")) +
              (last ? QString() : QStringLiteral(" >&8")) + QStringLiteral(" 3>&- 6<&- 7<&- 8>&- &\n") +
              QStringLiteral("p%1=$!\n").arg(i) +
              (last ? QStringLiteral("exec 6<&-\n") : QStringLiteral("exec 6<&7 7<&- 8>&-\n"));
    pids.append(QStringLiteral("$p%1").arg(i));
  }
  script += QStringLiteral("pids=(%1)\n").arg(pids.join(u' '));
  script += QStringLiteral(
      "wait \"${pids[-1]}\"\n"
      "kill -TERM 0\n"
      "statuses=()\n"
      "for p in \"${pids[@]}\"; do wait \"$p\"; statuses+=($?); done\n"
      "echo \"${statuses[*]}\" >&3\n");
  return script;
}

// The application's environment without what would change how bash runs the script:
// options it takes from SHELLOPTS and BASHOPTS (errexit, noexec, xtrace...), a file it
// would run first (BASH_ENV, ENV) and exported functions, which would stand in for
// the builtins it uses.
QProcessEnvironment shellEnvironment() {
  QProcessEnvironment env = withProcessAllocator(QProcessEnvironment::systemEnvironment());
  for (const QString& name : env.keys()) {
    if (name == u"SHELLOPTS" || name == u"BASHOPTS" || name == u"BASH_ENV" || name == u"ENV" ||
        name.startsWith(u"BASH_FUNC_"))
      env.remove(name);
  }
  return env;
}

// Which program stopped the pipeline, from the statuses the shell wrote; empty without
// them. The ones after it ended at the end of their input and the ones before it were
// killed, or died of the broken pipe, so the first other status is the cause.
QString whyStopped(const QList<QStringList>& commands, const QByteArray& report) {
  const QList<QByteArray> words = report.trimmed().split(' ');
  if (words.size() != commands.size()) return {};
  std::vector<int> statuses;
  for (const QByteArray& w : words) {
    bool ok = false;
    statuses.push_back(w.toInt(&ok));
    if (!ok) return {};
  }
  auto because = [&](size_t i, int status) {
    const QString& program = commands[qsizetype(i)].first();
    if (status == 126 || status == 127) return QStringLiteral("%1 could not start").arg(program);
    if (status > 128) return QStringLiteral("%1 crashed").arg(program);
    return QStringLiteral("%1 exited").arg(program);
  };
  for (size_t i = 0; i < statuses.size(); ++i)
    if (statuses[i] != kKilledByShell && statuses[i] != kBrokenPipe) return because(i, statuses[i]);
  // Only broken pipes: the program after the last of them had gone.
  for (size_t i = statuses.size(); i-- > 0;)
    if (statuses[i] == kBrokenPipe) return i + 1 < statuses.size() ? because(i + 1, 0) : because(i, kBrokenPipe);
  return {};
}

// Signals a shell's whole group; the shell alone while it has not yet made its group.
void signalGroup(qint64 pid, int signal) {
  if (pid <= 0) return;
  if (::kill(-pid_t(pid), signal) != 0) ::kill(pid_t(pid), signal);
}

// Splits a mode pipeline into programs and their arguments. Only what mode files use is
// understood (words, single and double quotes, "|", $1 and $2); anything else a shell
// would interpret makes the mode unusable rather than guessed at.
QList<QStringList> parsePipeline(const QString& text, QString* error) {
  QList<QStringList> commands;
  QStringList current;
  QString word;
  bool inWord = false;
  auto endWord = [&] {
    if (!inWord) return true;
    inWord = false;
    if (word == u"$1") {
      current.append(QStringLiteral("-g"));  // generation marks unknown words with *
    } else if (word == u"$2") {
      // the tagger's optional flag: none
    } else if (word.startsWith(u'$')) {
      return false;
    } else {
      current.append(word);
    }
    word.clear();
    return true;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\'' || c == u'"') {
      const qsizetype close = text.indexOf(c, i + 1);
      if (close < 0) {
        *error = QStringLiteral("unbalanced quote in the mode");
        return {};
      }
      word += text.mid(i + 1, close - i - 1);
      inWord = true;
      i = close;
    } else if (c.isSpace()) {
      if (!endWord()) {
        *error = QStringLiteral("unknown placeholder in the mode");
        return {};
      }
    } else if (c == u'|') {
      if (!endWord() || current.isEmpty()) {
        *error = QStringLiteral("malformed pipeline in the mode");
        return {};
      }
      commands.append(current);
      current.clear();
    } else if (QStringLiteral(";&<>`(){}\\").contains(c)) {
      *error = QStringLiteral("the mode uses shell syntax that is not supported (%1)").arg(c);
      return {};
    } else {
      word += c;
      inWord = true;
    }
  }
  if (!endWord()) {
    *error = QStringLiteral("unknown placeholder in the mode");
    return {};
  }
  if (!current.isEmpty()) commands.append(current);
  if (commands.isEmpty()) *error = QStringLiteral("the mode holds no programs");
  return commands;
}

}  // namespace

QList<QStringList> ApertiumPipeline::commandsForMode(const QString& modeFile, QString* error) {
  // apertium-wblank-mode answers a missing file with success and an empty pipeline.
  if (!QFileInfo(modeFile).isReadable()) {
    *error = QStringLiteral("%1: no such mode").arg(modeFile);
    return {};
  }
  QProcess p;
  p.setProgram(QStringLiteral("apertium-wblank-mode"));
  p.setArguments({QStringLiteral("-z"), modeFile});
  p.setStandardInputFile(QProcess::nullDevice());
  p.start();
  if (!p.waitForStarted(5000) || !p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit ||
      p.exitCode() != 0) {
    *error = QStringLiteral("%1: apertium-wblank-mode failed: %2")
                 .arg(modeFile, QString::fromUtf8(p.readAllStandardError()).trimmed());
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished(1000);
    }
    return {};
  }
  QString parseError;
  QList<QStringList> commands = parsePipeline(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), &parseError);
  if (commands.isEmpty()) *error = QStringLiteral("%1: %2").arg(modeFile, parseError);
  return commands;
}

ApertiumPipeline::ApertiumPipeline(QString name, QList<QStringList> commands, QObject* parent, int idleStopMs)
    : QObject(parent), name_(std::move(name)), commands_(std::move(commands)) {
  watchdog_ = new QTimer(this);
  watchdog_->setSingleShot(true);
  watchdog_->setInterval(kRequestTimeoutMs);
  connect(watchdog_, &QTimer::timeout, this, [this] { died(QStringLiteral("it did not answer in time")); });
  idle_ = new QTimer(this);
  idle_->setSingleShot(true);
  idle_->setInterval(idleStopMs);
  connect(idle_, &QTimer::timeout, this, [this] {
    if (pending_.empty()) stop();
  });
}

ApertiumPipeline::~ApertiumPipeline() {
  const auto error = std::make_exception_ptr(TranslationError(QStringLiteral("The translator was closed.")));
  auto pending = std::move(pending_);
  for (auto& d : pending) d->fail(error);
  stop();
  // A shell outliving its QProcess would be left as a zombie, and QProcess would kill
  // only the shell, not its programs.
  for (QProcess* p : findChildren<QProcess*>()) {
    if (p->state() == QProcess::NotRunning) continue;
    if (!p->waitForFinished(500)) {
      signalGroup(p->processId(), SIGKILL);
      p->waitForFinished(500);
    }
  }
}

void ApertiumPipeline::start() {
  idle_->start();
  if (shell_ || commands_.isEmpty()) return;
  buffer_.clear();
  auto* p = new QProcess(this);
  p->setProgram(QString::fromLatin1(kShell));
  p->setArguments({QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"), shellScript(commands_)});
  p->setProcessEnvironment(shellEnvironment());
  // Its own group, so that a stop reaches every program.
  p->setChildProcessModifier([] { ::setpgid(0, 0); });
  shell_ = p;
  connect(p, &QProcess::readyReadStandardOutput, this, &ApertiumPipeline::readOutput);
  connect(p, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) died(QStringLiteral("%1 could not start").arg(QString::fromLatin1(kShell)));
  });
  connect(p, &QProcess::finished, this, &ApertiumPipeline::shellFinished);
  p->start(QIODevice::ReadWrite);
  if (p->processId() > 0) ::setpgid(p->processId(), p->processId());  // whichever of the two runs first
}

void ApertiumPipeline::stop() {
  QProcess* p = std::exchange(shell_, nullptr);
  if (!p) return;
  p->disconnect(this);
  if (p->state() == QProcess::NotRunning) {
    p->deleteLater();
    return;
  }
  // The shell outlives the ended programs to reap them, and is reaped itself when
  // Qt sees it finish, without the event loop waiting for it. A program that ignores
  // the request is killed a little later.
  connect(p, &QProcess::finished, p, &QObject::deleteLater);
  const qint64 pid = p->processId();
  signalGroup(pid, SIGTERM);
  QTimer::singleShot(kEndingMs, p, [p, pid] {
    if (p->state() != QProcess::NotRunning) signalGroup(pid, SIGKILL);
  });
}

void ApertiumPipeline::shellFinished() {
  if (!shell_) return;
  QString why = whyStopped(commands_, shell_->readAllStandardError());
  if (why.isEmpty())
    why = QStringLiteral("%1 %2").arg(QString::fromLatin1(kShell),
                                      shell_->exitStatus() == QProcess::CrashExit ? "crashed" : "exited");
  died(why);
}

void ApertiumPipeline::died(const QString& why) {
  if (!shell_) return;
  logLine(QStringLiteral("[ApertiumPipeline] %1 stopped: %2").arg(name_, why));
  watchdog_->stop();
  stop();
  const auto error = std::make_exception_ptr(
      TranslationError(QStringLiteral("The Apertium translator %1 stopped: %2.").arg(name_, why)));
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& d : pending) d->fail(error);
}

void ApertiumPipeline::readOutput() {
  if (!shell_) return;
  buffer_ += shell_->readAllStandardOutput();
  for (;;) {
    const qsizetype nul = buffer_.indexOf('\0');
    if (nul < 0) break;
    QByteArray answer = buffer_.left(nul);
    buffer_.remove(0, nul + 1);
    if (pending_.empty()) continue;  // a stray flush
    auto d = std::move(pending_.front());
    pending_.pop_front();
    if (pending_.empty()) {
      watchdog_->stop();
      idle_->start();
    } else {
      watchdog_->start();
    }
    d->set(std::move(answer));
  }
}

QCoro::Task<ApertiumOutput> ApertiumPipeline::translate(QString text) {
  start();
  if (!shell_)
    throw TranslationError(QStringLiteral("The Apertium translator %1 could not be started.").arg(name_));
  auto d = std::make_shared<Deferred<QByteArray>>();
  pending_.push_back(d);
  if (!watchdog_->isActive()) watchdog_->start();
  QByteArray input = escape(text);
  // The analyser holds a text's last token until a blank follows it.
  input.append(" ");
  input.append('\0');
  shell_->write(input);
  QByteArray answer = co_await wait(d);
  co_return unescape(answer);
}

QByteArray ApertiumPipeline::escape(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (QChar c : text) {
    if (c == u'\0') {
      out += u' ';
      continue;
    }
    if (QStringLiteral("\\[]^$@<>{}/").contains(c)) out += u'\\';
    out += c;
  }
  return out.toUtf8();
}

ApertiumOutput ApertiumPipeline::unescape(const QByteArray& output) {
  const QString in = QString::fromUtf8(output);
  ApertiumOutput result;
  QString& out = result.text;
  out.reserve(in.size());
  // A mark opens a word, and a word begins after anything that is not a letter or a
  // digit: a blank, punctuation, a symbol ("=", "+", "€"), an escaped character
  // ("\/*tmp"), a hyphen or an apostrophe ("x-*qwzx", "l'*qwzx").
  bool wordStart = true;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const QChar c = in[i];
    if (c == u'\\' && i + 1 < in.size()) {
      out += in[++i];
      wordStart = !in[i].isLetterOrNumber();
      continue;
    }
    if (wordStart && (c == u'*' || c == u'#' || c == u'@')) {
      result.hadUnknownWords = true;
      continue;
    }
    out += c;
    wordStart = !c.isLetterOrNumber();
  }
  out = out.trimmed();
  return result;
}

}  // namespace gm
