/*
 * Finds the lexical class of the words of an English text by passing it through two child
 * processes, lt-proc and apertium-tagger, joined by a pipe. A request enters a queue and its text
 * is written; answers, cut at NUL bytes, go to the front of that queue, so order alone matches the
 * two. An answer is parsed into units, whose surfaces are then searched for in the original text
 * to get ranges. One timer ends the pipeline when answers stop coming, another when it lies
 * unused; waiting requests then complete without tags, and the next request starts new processes.
 */
#include <QCoroFuture>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QTimer>
#include <deque>

#include "platform/core/FreedMemory.h"
#include "platform/core/Log.h"
#include "platform/language/LexicalTagger.h"

namespace gm {
namespace {

using Answer = std::optional<QByteArray>;

// Characters the Apertium stream format reserves; the text's own are escaped.
bool reserved(QChar c) {
  static const QString chars = QStringLiteral("\\^$/<>@[]{}#+~*");
  return chars.contains(c);
}

// Builds the bytes of one request. The text "a/b", a line feed and "c" become `a\/b c` and a
// closing NUL.
QByteArray streamInput(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (QChar c : text) {
    // A NUL inside the text would end the request early and bring one answer too many, which would
    // then go to the next request in the queue.
    if (c == u'\0' || c == u'\n' || c == u'\r') {
      out += u' ';  // one request is one line of text ended by NUL
      continue;
    }
    if (reserved(c)) out += u'\\';
    out += c;
  }
  return out.toUtf8() + '\0';
}

// Surface is the form as it stood in the text, with its escapes removed.
struct Unit {
  QString surface;
  QString firstTag;  // empty for unknown words
};

// `^surface/lemma<tag>...$` units of the tagger's answer.
QList<Unit> parseUnits(const QString& answer) {
  // `^book/book<vblex><inf>$` gives the surface "book" and the first tag "vblex". Text between
  // units is skipped, and a unit without its closing `$` is dropped.
  QList<Unit> units;
  bool inUnit = false, inSurface = false, inTag = false, seenTag = false, unknown = false;
  Unit u;
  QString tag;
  for (qsizetype i = 0; i < answer.size(); ++i) {
    QChar c = answer.at(i);
    // An escaped character is plain data: `\/` adds a slash to the surface instead of ending it.
    // The index moves past the backslash here, so the tests below see the character itself.
    const bool escaped = c == u'\\' && i + 1 < answer.size();
    if (escaped) c = answer.at(++i);
    if (!inUnit) {
      if (!escaped && c == u'^') {
        inUnit = inSurface = true;
        inTag = seenTag = unknown = false;
        u = Unit();
      }
      continue;
    }
    if (!escaped && c == u'$') {
      if (unknown) u.firstTag.clear();
      units.append(u);
      inUnit = false;
    } else if (inSurface) {
      if (!escaped && c == u'/') {
        inSurface = false;
        unknown = i + 1 < answer.size() && answer.at(i + 1) == u'*';
      } else {
        u.surface += c;
      }
    } else if (!seenTag) {
      if (!escaped && c == u'<') {
        inTag = true;
        tag.clear();
      } else if (inTag && !escaped && c == u'>') {
        u.firstTag = tag;
        inTag = false;
        // Later tags up to the `$` are ignored, so `<vblex><inf>` leaves "vblex".
        seenTag = true;
      } else if (inTag) {
        tag += c;
      }
    }
  }
  return units;
}

bool isWord(const QString& s) {
  for (QChar c : s)
    if (c.isLetterOrNumber()) return true;
  return false;
}

// Ranges count UTF-16 units of the original text, not of the escaped request. In "a good book",
// "good" is found at 2 and the search for "book" goes on from 6, which gives 7.
QList<TaggedWord> wordsOfAnswer(const QString& text, const QByteArray& answer) {
  QList<TaggedWord> words;
  qsizetype at = 0;
  for (const Unit& u : parseUnits(QString::fromUtf8(answer))) {
    if (u.surface.isEmpty()) continue;
    // Searching from the end of the previous unit keeps a repeated word from being matched twice
    // at the same place.
    const qsizetype pos = text.indexOf(u.surface, at);
    if (pos < 0) continue;  // the analyser rewrote the form; keep the rest aligned
    at = pos + u.surface.size();
    // Punctuation is dropped only after the position has moved past it, so it still helps to align
    // what follows.
    if (!isWord(u.surface)) continue;
    words.append({{static_cast<int>(pos), static_cast<int>(u.surface.size())}, lexicalClassForApertiumTag(u.firstTag)});
  }
  return words;
}

// The analyser and the HMM tagger as one pipeline in null-flush mode: each request
// is written with a NUL after it and its answer is read up to the next NUL, in order.
class ApertiumLexicalTagger final : public QObject, public LexicalTagger {
 public:
  ApertiumLexicalTagger(const QString& folder, int timeoutMs)
      : analyser_(folder + "/eng-spa.automorf.bin"), model_(folder + "/eng-spa.prob") {
    watchdog_.setSingleShot(true);
    watchdog_.setInterval(timeoutMs);
    connect(&watchdog_, &QTimer::timeout, this, [this] {
      logLine(QStringLiteral("[ApertiumLexicalTagger] The word tagger did not answer in time; restarting it"));
      stop();
    });
    // Unused for this long, the programs are ended to give their memory back; the
    // next request starts them again.
    idle_.setSingleShot(true);
    idle_.setInterval(kIdleStopMs);
    connect(&idle_, &QTimer::timeout, this, [this] {
      if (waiting_.empty()) stop();
    });
  }

  static constexpr int kIdleStopMs = 120000;

  // The signals are disconnected before the kill, so the waits below cannot call back into a
  // half-destroyed object. stop() then completes the requests still waiting.
  ~ApertiumLexicalTagger() override {
    // The children must not outlive their QProcess objects (Qt warns and leaves
    // zombies); SIGKILL ends them at once, so the wait is short.
    for (QProcess* p : {first_.data(), second_.data()}) {
      if (!p) continue;
      p->disconnect(this);
      p->kill();
      p->waitForFinished(500);
    }
    stop();
  }

  QCoro::Task<QList<TaggedWord>> tagWords(const QString& text) override {
    // The parameter is a reference and the caller's string may be gone when the coroutine resumes.
    // After the wait only local values are used, no members.
    const QString copy = text;
    QFuture<Answer> future = request(copy);
    const Answer answer = co_await future;
    if (!answer) co_return QList<TaggedWord>();
    co_return wordsOfAnswer(copy, *answer);
  }

  void warmUp() override {
    if (ensureRunning()) idle_.start();
  }

 private:
  // The future holds the bytes of one answer, or nullopt when the pipeline could not start or was
  // stopped first.
  QFuture<Answer> request(const QString& text) {
    auto promise = std::make_shared<QPromise<Answer>>();
    promise->start();
    QFuture<Answer> future = promise->future();
    if (!ensureRunning()) {
      finish(*promise, std::nullopt);
      return future;
    }
    waiting_.push_back(promise);
    idle_.start();
    first_->write(streamInput(text));
    // A running watchdog is left alone; restarting it here would let a steady flow of new requests
    // put off the timeout of an old one.
    if (!watchdog_.isActive()) watchdog_.start();
    return future;
  }

  static void finish(QPromise<Answer>& p, Answer a) {
    p.addResult(std::move(a));
    p.finish();
  }

  // Returns true once both processes have been told to start. A failure to launch is reported
  // later through errorOccurred and ends in died().
  bool ensureRunning() {
    if (first_) return true;
    if (!QFile::exists(analyser_) || !QFile::exists(model_)) {
      // The files are looked for again on each request, so data installed later is picked up, but
      // their absence is logged once.
      if (!reportedMissing_) logLine(QStringLiteral("[ApertiumLexicalTagger] The word tagger's data is missing (%1)").arg(analyser_));
      reportedMissing_ = true;
      return false;
    }
    first_ = new QProcess(this);
    second_ = new QProcess(this);
    // The analyser's output goes straight into the tagger; this process writes to the first and
    // reads from the second.
    first_->setStandardOutputProcess(second_);
    first_->setProcessChannelMode(QProcess::SeparateChannels);
    first_->setStandardErrorFile(QProcess::nullDevice());
    second_->setStandardErrorFile(QProcess::nullDevice());
    const QProcessEnvironment env = withProcessAllocator(QProcessEnvironment::systemEnvironment());
    for (QProcess* p : {first_.data(), second_.data()}) {
      p->setProcessEnvironment(env);
      connect(p, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart || e == QProcess::Crashed) died();
      });
      connect(p, &QProcess::finished, this, [this] { died(); });
    }
    connect(second_, &QProcess::readyReadStandardOutput, this, &ApertiumLexicalTagger::readAnswers);
    second_->start(QStringLiteral("apertium-tagger"), {"-z", "-g", "-p", model_});
    first_->start(QStringLiteral("lt-proc"), {"-z", "-w", analyser_});
    return true;
  }

  // One read may bring several answers or a part of one. With "A", NUL, "B" in the buffer, "A"
  // completes the oldest request and "B" stays until its own NUL arrives.
  void readAnswers() {
    if (!second_) return;
    buffer_ += second_->readAllStandardOutput();
    qsizetype end;
    while ((end = buffer_.indexOf('\0')) >= 0) {
      const QByteArray answer = buffer_.left(end);
      buffer_.remove(0, end + 1);
      if (waiting_.empty()) continue;
      auto promise = waiting_.front();
      waiting_.pop_front();
      finish(*promise, answer);
    }
    if (waiting_.empty())
      watchdog_.stop();
    else
      watchdog_.start();  // the next answer gets a full interval
  }

  void died() {
    // A crash can be reported by both signals and by both processes; after the first report the
    // pointers are null and nothing is left to do.
    if (!first_ && !second_) return;
    logLine(QStringLiteral("[ApertiumLexicalTagger] The word tagger stopped; it restarts with the next request"));
    stop();
  }

  // Ends the pipeline; waiting requests answer "no tags". A later request starts anew.
  void stop() {
    watchdog_.stop();
    for (QPointer<QProcess>* p : {&first_, &second_}) {
      if (!*p) continue;
      // The pointer is cleared and the signals are cut before the kill, so the end of this process
      // is not taken for a failure of the next pipeline.
      QProcess* proc = p->data();
      *p = nullptr;
      proc->disconnect(this);
      proc->kill();
      // Reaped without waiting: deleted once Qt has seen it finish.
      connect(proc, &QProcess::finished, proc, &QObject::deleteLater);
      // A process that has already ended, or did not start, sends no further finished signal, so
      // it is scheduled for deletion here.
      if (proc->state() == QProcess::NotRunning) proc->deleteLater();
    }
    // Half an answer left over from the old pipeline would otherwise be joined to the first answer
    // of the new one.
    buffer_.clear();
    std::deque<std::shared_ptr<QPromise<Answer>>> failed;
    // The queue is emptied before the promises complete, so a request made in response joins a
    // fresh queue and is not failed with the old ones.
    failed.swap(waiting_);
    for (auto& p : failed) finish(*p, std::nullopt);
  }

  const QString analyser_, model_;
  QPointer<QProcess> first_, second_;
  QByteArray buffer_;
  // Requests written but not yet answered, oldest first.
  std::deque<std::shared_ptr<QPromise<Answer>>> waiting_;
  QTimer watchdog_;
  QTimer idle_;
  bool reportedMissing_ = false;
};

}  // namespace

LexicalClass lexicalClassForApertiumTag(const QString& tag) {
  static const QHash<QString, LexicalClass> table{
      {"n", LexicalClass::Noun},          {"np", LexicalClass::Noun},
      {"vblex", LexicalClass::Verb},      {"vbser", LexicalClass::Verb},
      {"vbhaver", LexicalClass::Verb},    {"vbmod", LexicalClass::Verb},
      {"vaux", LexicalClass::Verb},       {"vbdo", LexicalClass::Verb},
      {"adj", LexicalClass::Adjective},   {"adv", LexicalClass::Adverb},
      {"preadv", LexicalClass::Adverb},   {"pr", LexicalClass::Preposition},
      {"cnjcoo", LexicalClass::Conjunction}, {"cnjsub", LexicalClass::Conjunction},
      {"cnjadv", LexicalClass::Conjunction}, {"prn", LexicalClass::Pronoun},
      {"det", LexicalClass::Determiner},
  };
  // An empty tag, as unknown words have, and a tag missing from the table both give Other.
  return table.value(tag, LexicalClass::Other);
}

QCoro::Task<std::optional<LexicalClass>> lexicalClassOfFirstWord(LexicalTagger& tagger, const QString& text,
                                                                 TextRange range) {
  // Ranges are half-open: for the range 2 to 6 of "a good book", "a" (0 to 1) ends too early and
  // "good" (2 to 6) is taken. Words come in text order, so the first overlap is the leftmost.
  const QList<TaggedWord> words = co_await tagger.tagWords(text);
  for (const TaggedWord& w : words)
    if (w.range.start < range.end() && range.start < w.range.end()) co_return w.lexicalClass;
  co_return std::nullopt;
}

std::unique_ptr<LexicalTagger> makeApertiumLexicalTagger(const QString& dataFolder, int timeoutMs) {
  return std::make_unique<ApertiumLexicalTagger>(dataFolder, timeoutMs);
}

LexicalTagger& sharedLexicalTagger() {
  // Created on first use and not deleted, so its destructor does not run while the process exits.
  static ApertiumLexicalTagger* shared = new ApertiumLexicalTagger(
      QStringLiteral("/usr/share/apertium/apertium-eng-spa"), 3000);
  return *shared;
}

}  // namespace gm
