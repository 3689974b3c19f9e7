#include "platform/translation/ApertiumPipeline.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include "platform/core/Log.h"
#include "platform/translation/TranslationEngine.h"

namespace gm {
namespace {

// A translation that takes longer than this means a stuck program: restart them all.
constexpr int kRequestTimeoutMs = 15000;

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
  // Children outliving their QProcess objects would be left as zombies.
  for (QProcess* p : findChildren<QProcess*>())
    if (p->state() != QProcess::NotRunning) p->waitForFinished(200);
}

void ApertiumPipeline::start() {
  idle_->start();
  if (!processes_.empty() || commands_.isEmpty()) return;
  buffer_.clear();
  for (const QStringList& command : commands_) {
    auto* p = new QProcess(this);
    p->setProgram(command.first());
    p->setArguments(command.mid(1));
    p->setStandardErrorFile(QProcess::nullDevice());
    processes_.push_back(p);
  }
  for (size_t i = 0; i + 1 < processes_.size(); ++i) processes_[i]->setStandardOutputProcess(processes_[i + 1]);
  QProcess* last = processes_.back();
  connect(last, &QProcess::readyReadStandardOutput, this, &ApertiumPipeline::readOutput);
  for (QProcess* p : processes_) {
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError e) {
      if (e == QProcess::FailedToStart || e == QProcess::Crashed)
        died(QStringLiteral("%1 %2").arg(p->program(), e == QProcess::Crashed ? "crashed" : "could not start"));
    });
    connect(p, &QProcess::finished, this, [this, p] { died(QStringLiteral("%1 exited").arg(p->program())); });
  }
  for (QProcess* p : processes_) p->start(QIODevice::ReadWrite);
}

void ApertiumPipeline::stop() {
  std::vector<QProcess*> processes = std::move(processes_);
  processes_.clear();
  for (QProcess* p : processes) {
    p->disconnect(this);
    if (p->state() == QProcess::NotRunning) {
      p->deleteLater();
      continue;
    }
    // Reaped when it has gone, without the event loop waiting for it (a pipeline
    // has a dozen programs); one still running at destruction is ended by QProcess.
    connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->kill();
  }
}

void ApertiumPipeline::died(const QString& why) {
  if (processes_.empty()) return;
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
  if (processes_.empty()) return;
  buffer_ += processes_.back()->readAllStandardOutput();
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
  if (processes_.empty())
    throw TranslationError(QStringLiteral("The Apertium translator %1 could not be started.").arg(name_));
  auto d = std::make_shared<Deferred<QByteArray>>();
  pending_.push_back(d);
  if (!watchdog_->isActive()) watchdog_->start();
  QByteArray input = escape(text);
  // The analyser holds a text's last token until a blank follows it.
  input.append(" ");
  input.append('\0');
  processes_.front()->write(input);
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
  bool wordStart = true;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const QChar c = in[i];
    if (c == u'\\' && i + 1 < in.size()) {
      out += in[++i];
      wordStart = false;
      continue;
    }
    if (wordStart && (c == u'*' || c == u'#' || c == u'@')) {
      result.hadUnknownWords = true;
      continue;
    }
    out += c;
    wordStart = c.isSpace() || (c.isPunct() && c != u'-' && c != u'\'');
  }
  out = out.trimmed();
  return result;
}

}  // namespace gm
