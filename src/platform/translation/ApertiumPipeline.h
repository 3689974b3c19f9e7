#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/translation/Deferred.h"

class QProcess;
class QTimer;

namespace gm {

// What one pass through Apertium gave: the text, and whether it marked words unknown.
struct ApertiumOutput {
  QString text;
  bool hadUnknownWords = false;
};

// One Apertium mode (e.g. eng-spa) as a persistent chain of its programs running in
// null-flush mode: each text goes to the first program's standard input followed by
// NUL, and its translation is read from the last one up to the next NUL. The programs
// run as one pipeline of a shell in its own process group, so that a start costs the
// application one fork (every argument is quoted), and are restarted at the next request
// after one of them dies. After kIdleStopMs without a request they are stopped to give
// their memory back; the next request starts them again. Main thread only.
class ApertiumPipeline : public QObject {
  Q_OBJECT

 public:
  // The programs of a mode file, as `apertium-wblank-mode -z` writes its pipeline, with
  // its placeholders filled in. Blocking: call it off the event loop. Empty (and *error)
  // when the mode cannot be read.
  static QList<QStringList> commandsForMode(const QString& modeFile, QString* error);

  static constexpr int kIdleStopMs = 120000;

  explicit ApertiumPipeline(QString name, QList<QStringList> commands, QObject* parent = nullptr,
                            int idleStopMs = kIdleStopMs);
  ~ApertiumPipeline() override;

  void start();
  bool isRunning() const { return shell_ != nullptr; }
  QCoro::Task<ApertiumOutput> translate(QString text);

  // Apertium's stream format: reserved characters escaped on the way in; escapes and
  // unknown-word marks (*, #, @) removed on the way out.
  static QByteArray escape(const QString& text);
  static ApertiumOutput unescape(const QByteArray& output);

 private:
  void stop();
  void died(const QString& why);
  void shellFinished();
  void readOutput();

  QString name_;
  QList<QStringList> commands_;
  QProcess* shell_ = nullptr;
  std::deque<std::shared_ptr<Deferred<QByteArray>>> pending_;
  QByteArray buffer_;
  QTimer* watchdog_ = nullptr;
  QTimer* idle_ = nullptr;
};

}  // namespace gm
