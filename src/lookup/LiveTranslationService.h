#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>

#include <qcoro/qcorotask.h>

#include "platform/translation/TranslationEngine.h"

namespace gm {

// The one translation operation of the program, over the platform's translation engine.
// Keeps one session per language pair until the learning language changes; callers
// that arrive while a pair's first session is being made wait for it in arrival order.
// Main thread only.
class LiveTranslationService : public QObject {
  Q_OBJECT

 public:
  struct Status {
    enum class Kind { failed, idle, preparingSession, downloadingModel, translating };
    Kind kind = Kind::idle;
    QString failure;  // the failure's description when kind is failed
    bool operator==(const Status&) const = default;
  };

  // Created at first use, over the Linux engine.
  static LiveTranslationService& shared();

  // sessionWaitLimit bounds how long callers wait for a pair's first session.
  explicit LiveTranslationService(std::shared_ptr<TranslationEngine> engine,
                                  std::chrono::milliseconds sessionWaitLimit = std::chrono::seconds(60),
                                  QObject* parent = nullptr);
  ~LiveTranslationService() override;

  static QString pairKey(const LocaleLanguage& source, const LocaleLanguage& target);

  // Translates text from source to target; throws the engine's error unchanged.
  QCoro::Task<QString> translate(QString text, LocaleLanguage source, LocaleLanguage target);
  // A sentence of the pair is about to be translated: its session (when it exists)
  // starts what that needs, so the wait before it is not added to it.
  void prepareSentences(const LocaleLanguage& source, const LocaleLanguage& target);

  // The pair's session: the cached one, or the first one once it has been made.
  QCoro::Task<std::shared_ptr<TranslationSession>> session(QString pairKey, LocaleLanguage source,
                                                           LocaleLanguage target);

  // A session made for a pair: cached (replacing an older one) and handed to its waiters.
  void didReceive(std::shared_ptr<TranslationSession> session, const QString& pairKey);

  // Lets go of the sessions of pairs without this language (a previous learning
  // language's dictionaries and translators); a translation under way keeps its own.
  void releaseSessionsWithout(const LocaleLanguage& language);

  Status status() const { return status_; }

 signals:
  void statusChanged();

 private:
  struct Waiter {
    std::coroutine_handle<> handle;
    std::shared_ptr<TranslationSession> session;
    std::exception_ptr error;
    bool done = false;
  };
  struct WaiterAwaitable {
    std::shared_ptr<Waiter> waiter;
    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { waiter->handle = h; }
    std::shared_ptr<TranslationSession> await_resume() const {
      if (waiter->error) std::rethrow_exception(waiter->error);
      return waiter->session;
    }
  };

  void enqueueWaiterAndStartHost(const QString& key, const LocaleLanguage& source, const LocaleLanguage& target,
                                 std::shared_ptr<Waiter> waiter);
  void failWaiters(const QString& key, std::exception_ptr error);
  static void resume(const QList<std::shared_ptr<Waiter>>& waiters);
  void setStatus(Status status);

  std::shared_ptr<TranslationEngine> engine_;
  std::chrono::milliseconds sessionWaitLimit_;
  Status status_;
  QHash<QString, std::shared_ptr<TranslationSession>> sessionsByPair_;
  QHash<QString, QList<std::shared_ptr<Waiter>>> pendingWaiters_;
  // Pairs whose session is being made, with the number of that attempt.
  QHash<QString, quint64> sessionRequestsByPair_;
  quint64 nextRequest_ = 0;
};

}  // namespace gm
