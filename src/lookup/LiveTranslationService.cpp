/*
 * Translates text through sessions that are made once per language pair and then reused.
 * translate() asks session() for the pair's session, which comes from the cache or through a
 * waiter queued under the pair's key; the first waiter starts an attempt and later ones join it.
 * didReceive() or failWaiters() ends the wait, empties the queue and resumes its coroutines.
 * Attempt numbers keep the timer and the error callback of an ended attempt from failing a later
 * one.
 */
#include "lookup/LiveTranslationService.h"

#include <QPointer>
#include <QTimer>

#include "platform/core/FreedMemory.h"
#include "platform/core/Log.h"

namespace gm {
namespace {

// Makes the pair's session and hands it to the service, if the service still exists.
QCoro::Task<void> makeSessionFor(QPointer<LiveTranslationService> service, std::shared_ptr<TranslationEngine> engine,
                                 QString key, LocaleLanguage source, LocaleLanguage target,
                                 std::function<void(std::exception_ptr)> onFailure) {
  std::shared_ptr<TranslationSession> made;
  std::exception_ptr error;
  try {
    made = co_await engine->makeSession(source, target);
    // A null session becomes an error here, so a waiter gets either a session or an exception and
    // translate() can use the pointer without a check.
    if (!made) throw TranslationError(QStringLiteral("The translation engine made no session for %1.").arg(key));
  } catch (...) {
    error = std::current_exception();
  }
  if (!service) co_return;
  if (error) {
    onFailure(error);
  } else {
    service->didReceive(std::move(made), key);
  }
}

}  // namespace

LiveTranslationService& LiveTranslationService::shared() {
  static LiveTranslationService* instance = new LiveTranslationService(makeLinuxTranslationEngine());
  return *instance;
}

LiveTranslationService::LiveTranslationService(std::shared_ptr<TranslationEngine> engine,
                                               std::chrono::milliseconds sessionWaitLimit, QObject* parent)
    : QObject(parent), engine_(std::move(engine)), sessionWaitLimit_(sessionWaitLimit) {}

LiveTranslationService::~LiveTranslationService() {
  // Suspended callers would otherwise never resume.
  const auto error = std::make_exception_ptr(TranslationError(QStringLiteral("The translation service has stopped.")));
  // The keys are copied first because failWaiters() removes entries from the hash they come from.
  const auto keys = pendingWaiters_.keys();
  for (const QString& key : keys) failWaiters(key, error);
}

// An empty code becomes "?", so both sides are filled: en to de gives "en-de", an unknown source
// gives "?-de". Direction counts, so de to en has a session of its own.
QString LiveTranslationService::pairKey(const LocaleLanguage& source, const LocaleLanguage& target) {
  const QString s = source.languageCode().isEmpty() ? QStringLiteral("?") : source.languageCode();
  const QString t = target.languageCode().isEmpty() ? QStringLiteral("?") : target.languageCode();
  return s + u'-' + t;
}

void LiveTranslationService::setStatus(Status status) {
  if (status_ == status) return;
  status_ = std::move(status);
  emit statusChanged();
}

QCoro::Task<QString> LiveTranslationService::translate(QString text, LocaleLanguage source, LocaleLanguage target) {
  QString key = pairKey(source, target);
  LanguageAvailabilityStatus availability = co_await engine_->status(source, target);
  logLine(QStringLiteral("[LiveTranslationService] pair=%1 availability=%2").arg(key, describe(availability)));

  setStatus({Status::Kind::preparingSession, {}});
  // A failure to get the session goes to the caller as it is, without a log line.
  std::shared_ptr<TranslationSession> s = co_await session(key, source, target);

  // Preparation runs on every call, also with a cached session, so this status does not prove that
  // a download is taking place.
  setStatus({Status::Kind::downloadingModel, {}});
  try {
    co_await s->prepareTranslation();
  } catch (const std::exception& e) {
    QString description = errorDescription(e);
    logLine(QStringLiteral("[LiveTranslationService] prepareTranslation failed for pair=%1: %2").arg(key, description));
    setStatus({Status::Kind::failed, description});
    throw;
  }

  setStatus({Status::Kind::translating, {}});
  QString result;
  try {
    result = co_await s->translate(text);
  } catch (const std::exception& e) {
    QString description = errorDescription(e);
    logLine(QStringLiteral("[LiveTranslationService] translate failed for pair=%1: %2").arg(key, description));
    setStatus({Status::Kind::failed, description});
    throw;
  }
  setStatus({Status::Kind::idle, {}});
  co_return result;
}

void LiveTranslationService::releaseSessionsWithout(const LocaleLanguage& language) {
  const QString code = language.languageCode();
  // With de as the language, "de-en" and "en-de" stay and "fr-en" goes, since a match on either
  // side keeps the entry. Attempts under way are left alone, and a session that arrives later is
  // cached as usual.
  const qsizetype released = sessionsByPair_.removeIf([&](const auto& entry) {
    const QStringList sides = entry.key().split(u'-');
    return !sides.contains(code);
  });
  if (released > 0) returnFreedMemorySoon();
}

void LiveTranslationService::prepareSentences(const LocaleLanguage& source, const LocaleLanguage& target) {
  // Looks in the cache only: without a session nothing is started here.
  if (auto it = sessionsByPair_.constFind(pairKey(source, target)); it != sessionsByPair_.constEnd())
    it.value()->prepareSentences();
}

QCoro::Task<std::shared_ptr<TranslationSession>> LiveTranslationService::session(QString key, LocaleLanguage source,
                                                                                  LocaleLanguage target) {
  if (auto it = sessionsByPair_.constFind(key); it != sessionsByPair_.constEnd()) co_return it.value();
  auto waiter = std::make_shared<Waiter>();
  enqueueWaiterAndStartHost(key, source, target, waiter);
  // A named awaitable: g++ 12 destroys a temporary awaitable inside co_await twice.
  WaiterAwaitable awaitable{waiter};
  std::shared_ptr<TranslationSession> made = co_await awaitable;
  co_return made;
}

void LiveTranslationService::enqueueWaiterAndStartHost(const QString& key, const LocaleLanguage& source,
                                                       const LocaleLanguage& target, std::shared_ptr<Waiter> waiter) {
  pendingWaiters_[key].append(std::move(waiter));
  if (sessionRequestsByPair_.contains(key)) return;  // its session is on the way
  // Numbers start at 1, so the 0 that value() gives for a missing key does not match an attempt in
  // the checks below.
  const quint64 request = ++nextRequest_;
  sessionRequestsByPair_.insert(key, request);

  QPointer<LiveTranslationService> self(this);
  QTimer::singleShot(sessionWaitLimit_, this, [this, key, request] {
    if (sessionRequestsByPair_.value(key) != request) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(sessionWaitLimit_).count();
    failWaiters(key, std::make_exception_ptr(TranslationError(
                         QStringLiteral("The translation engine did not make a session for %1 within %2 seconds.")
                             .arg(key)
                             .arg(seconds))));
  });
  // This can finish before it returns if the engine answers without suspending. The waiter is then
  // done but has no handle, and await_ready() lets its caller go on at once.
  makeSessionFor(self, engine_, key, source, target, [self, key, request](std::exception_ptr error) {
    if (self && self->sessionRequestsByPair_.value(key) == request) self->failWaiters(key, error);
  });
}

// No attempt number is checked here: a session that comes after its time limit is still cached,
// and it also serves the waiters of a newer attempt for the pair.
void LiveTranslationService::didReceive(std::shared_ptr<TranslationSession> session, const QString& key) {
  // The cache and both hashes are settled before anyone is resumed, because a resumed coroutine
  // may call back into the service and must find the session, not the old queue.
  sessionsByPair_.insert(key, session);
  sessionRequestsByPair_.remove(key);
  QList<std::shared_ptr<Waiter>> waiters = pendingWaiters_.take(key);
  for (const auto& w : waiters) {
    w->session = session;
    w->done = true;
  }
  resume(waiters);
}

void LiveTranslationService::failWaiters(const QString& key, std::exception_ptr error) {
  // The next caller starts a new attempt.
  sessionRequestsByPair_.remove(key);
  QList<std::shared_ptr<Waiter>> waiters = pendingWaiters_.take(key);
  for (const auto& w : waiters) {
    w->error = error;
    w->done = true;
  }
  resume(waiters);
}

void LiveTranslationService::resume(const QList<std::shared_ptr<Waiter>>& waiters) {
  for (const auto& w : waiters) {
    // The handle is cleared before the call so that it is resumed once. A null handle means the
    // caller has not suspended yet and will find the waiter done.
    if (w->handle) std::exchange(w->handle, nullptr).resume();
  }
}

}  // namespace gm
