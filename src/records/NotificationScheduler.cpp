/*
 * Plans flashcard reminders as a batch of one-shot notifications and keeps that batch current.
 * reschedule() picks the cards, arms the renewal timer, raises the generation and starts
 * replacePlan(), which waits for removeReminders() and then adds the new requests one by one.
 * These two coroutines may resume after a newer call, so they compare their generation with
 * scheduleGeneration_ and stop when it differs. The renewal timer leads back to reschedule();
 * cancelReminders() stops both the timer and a plan under way.
 */
#include "records/NotificationScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"
#include "records/ReviewDeckStore.h"

namespace gm {
namespace {
QPointer<NotificationScheduler>& instance() {
  static QPointer<NotificationScheduler> scheduler;
  return scheduler;
}

QStringList reminderIdentifiers(const QList<NotificationRequest>& pending) {
  QStringList ids;
  for (const NotificationRequest& r : pending) {
    if (NotificationScheduler::isReminderIdentifier(r.identifier)) ids.append(r.identifier);
  }
  return ids;
}

bool belongsToCard(const NotificationRequest& request, const QString& cardID) {
  const QVariant value = request.content.userInfo.value(NotificationScheduler::kCardIdKey);
  // The type test keeps a value that QVariant would convert to text, such as a number, from
  // matching. A missing key gives an invalid variant and so no match.
  return value.typeId() == QMetaType::QString && value.toString() == cardID;
}
}  // namespace

NotificationScheduler& NotificationScheduler::shared() {
  if (!instance()) instance() = new NotificationScheduler(QCoreApplication::instance());
  return *instance();
}

void NotificationScheduler::resetShared() { delete instance().data(); }

NotificationScheduler::NotificationScheduler(QObject* parent) : QObject(parent) {}

double NotificationScheduler::reminderInterval() {
  const double hours = UserDefaults::standard().doubleForKey(QStringLiteral("notificationIntervalHours"));
  // Written as a negated test so that NaN, which compares false with everything, takes the default
  // too, like zero and negative values.
  if (!(hours > 0)) return kDefaultIntervalSeconds;
  const double seconds = hours * 3600.0;
  // Said once per stored value: this is read at every re-plan and every answer.
  static double lastReported = 0;
  // True when the value differs from the last one reported. 0 can stand for "none yet" because
  // hours is positive here.
  auto firstReport = [hours] {
    if (lastReported == hours) return false;
    lastReported = hours;
    return true;
  };
  if (!std::isfinite(seconds)) {
    if (firstReport()) {
      logLine(QStringLiteral("[NotificationScheduler] The stored notificationIntervalHours %1 is not a finite "
                             "number of seconds; reminders use the default of 4 hours")
                  .arg(hours));
    }
    return kDefaultIntervalSeconds;
  }
  // 0.01 hours is 36 seconds and is raised to 60; 0.02 hours is 72 seconds and passes unchanged.
  if (seconds < kMinimumIntervalSeconds) {
    // Plans renew after 30 intervals: a tiny interval would re-plan without pause.
    if (firstReport()) {
      logLine(QStringLiteral("[NotificationScheduler] The stored notificationIntervalHours %1 is under one minute; "
                             "reminders are planned one minute apart")
                  .arg(hours));
    }
    return kMinimumIntervalSeconds;
  }
  return seconds;
}

std::vector<ReviewCard> NotificationScheduler::plannedCards(const std::vector<ReviewCard>& cards) {
  std::vector<const ReviewCard*> candidates;
  for (const ReviewCard& c : cards) {
    if (c.status != CardStatus::KnowIt) candidates.push_back(&c);
  }
  if (candidates.empty()) return {};
  // A card without a date goes before one that has a date. Two never-shown cards compare as equal,
  // and the stable sort leaves them in deck order.
  std::stable_sort(candidates.begin(), candidates.end(), [](const ReviewCard* a, const ReviewCard* b) {
    if (!a->lastShownDate) return b->lastShownDate.has_value();
    if (!b->lastShownDate) return false;
    return *a->lastShownDate < *b->lastShownDate;
  });
  std::vector<ReviewCard> plan;
  plan.reserve(kSlotCount);
  // A small deck repeats until the slots are full: with 7 candidates, slot 7 takes the first card
  // again and slot 59 the fourth (59 % 7 = 3). Of a larger deck only the first 60 candidates are
  // used.
  for (size_t k = 0; k < static_cast<size_t>(kSlotCount); ++k) plan.push_back(*candidates[k % candidates.size()]);
  return plan;
}

QString NotificationScheduler::requestIdentifier(int slot, const QUuid& cardId) {
  return kSlotIdentifierPrefix + QString::number(slot) + u'-' + uuidString(cardId);
}

NotificationContent NotificationScheduler::reminderContent(const ReviewCard& card) {
  NotificationContent content;
  content.title = card.sourceText;
  content.body = card.translation;
  content.defaultSound = true;
  content.userInfo.insert(kCardIdKey, uuidString(card.id));
  content.categoryIdentifier = kCategoryIdentifier;
  return content;
}

bool NotificationScheduler::isReminderIdentifier(const QString& identifier) {
  if (identifier.startsWith(kSlotIdentifierPrefix)) return true;
  // This prefix is also the beginning of the slot prefix and could begin other identifiers, so the
  // form counts only when the rest is a UUID.
  return identifier.startsWith(kLegacyIdentifierPrefix) &&
         parseUuid(identifier.mid(kLegacyIdentifierPrefix.size())).has_value();
}

void NotificationScheduler::reschedule() {
  const std::vector<ReviewCard> plan = plannedCards(ReviewDeckStore::shared().cards());
  if (plan.empty()) {
    cancelReminders();
    return;
  }
  const double interval = reminderInterval();
  armRenewalTimer(interval);
  std::vector<NotificationRequest> requests;
  requests.reserve(plan.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    // Slot 0 is due one interval from now, not at once. At the default 14400 seconds the last slot
    // is due after 864000 seconds, ten days.
    requests.push_back(NotificationRequest{requestIdentifier(static_cast<int>(i), plan[i].id), reminderContent(plan[i]),
                                           interval * static_cast<double>(i + 1)});
  }
  // Raised before the coroutine starts, so that an earlier plan still waiting for an answer finds
  // itself outdated at its next check.
  const qint64 generation = ++scheduleGeneration_;
  replacePlan(generation, std::move(requests));
}

QCoro::Task<> NotificationScheduler::replacePlan(qint64 generation, std::vector<NotificationRequest> requests) {
  // While this coroutine is suspended the scheduler or the centre may be deleted, so both are
  // watched and tested before they are used again.
  QPointer<NotificationScheduler> self(this);
  const bool current = co_await removeReminders(generation);
  if (!current || !self) co_return;
  NotificationCenter* center = &NotificationCenter::current();
  QPointer<NotificationCenter> centerGuard(center);
  for (size_t slot = 0; slot < requests.size(); ++slot) {
    // A newer plan or a cancel owns the reminders now; adding more of this
    // one would leave stale reminders beyond its 60.
    if (!self || !centerGuard || scheduleGeneration_ != generation) co_return;
    const std::optional<NotificationError> error = co_await center->add(requests[slot]);
    // A failed slot is reported and the loop goes on, so one refusal costs only that reminder.
    if (error) {
      printLine(QStringLiteral("[NotificationScheduler] Failed to schedule slot %1: %2")
                    .arg(slot)
                    .arg(error->localizedDescription));
    }
  }
}

void NotificationScheduler::cancelReminders() {
  stopRenewalTimer();
  // Raising the generation without a new plan makes a replacePlan() in progress stop adding
  // requests.
  const qint64 generation = ++scheduleGeneration_;
  removeReminders(generation);
}

QCoro::Task<bool> NotificationScheduler::removeReminders(qint64 generation) {
  QPointer<NotificationScheduler> self(this);
  NotificationCenter* center = &NotificationCenter::current();
  QPointer<NotificationCenter> centerGuard(center);
  const QList<NotificationRequest> pending = co_await center->pendingRequests();
  if (!self || !centerGuard || scheduleGeneration_ != generation) co_return false;
  center->removePendingRequests(reminderIdentifiers(pending));
  co_return true;
}

// cardID is taken by value because it is used after suspensions, when a caller's string could be
// gone. One card may hold several slots, so all matching identifiers are collected.
QCoro::Task<> NotificationScheduler::removeNotifications(QString cardID) {
  NotificationCenter* center = &NotificationCenter::current();
  QPointer<NotificationCenter> centerGuard(center);
  const QList<NotificationRequest> pending = co_await center->pendingRequests();
  if (!centerGuard) co_return;
  QStringList pendingIds;
  for (const NotificationRequest& r : pending) {
    if (belongsToCard(r, cardID)) pendingIds.append(r.identifier);
  }
  center->removePendingRequests(pendingIds);
  const QList<Notification> delivered = co_await center->deliveredNotifications();
  if (!centerGuard) co_return;
  QStringList deliveredIds;
  for (const Notification& n : delivered) {
    if (belongsToCard(n.request, cardID)) deliveredIds.append(n.request.identifier);
  }
  center->removeDeliveredNotifications(deliveredIds);
}

void NotificationScheduler::armRenewalTimer(double interval) {
  stopRenewalTimer();
  // The plan renews halfway through its 60 slots. At the default interval that is after 432000
  // seconds, five days, and the tolerance of 5 percent, 21600 seconds, is cut to 300.
  const double delay = kRenewalIntervals * interval;
  renewalTimer_ = std::make_unique<WallClockTimer>();
  // Queued, so that reschedule(), which replaces this timer, runs only after the timeout handler
  // has returned.
  connect(renewalTimer_.get(), &WallClockTimer::timeout, this,
          [this] { QMetaObject::invokeMethod(this, &NotificationScheduler::reschedule, Qt::QueuedConnection); });
  renewalTimer_->startAfter(delay, std::min(0.05 * delay, kMaxRenewalToleranceSeconds));
}

void NotificationScheduler::stopRenewalTimer() {
  if (!renewalTimer_) return;
  renewalTimer_->stop();
  // It may be the sender of the timeout being handled.
  renewalTimer_.release()->deleteLater();
}

void NotificationScheduler::registerNotificationCategories() {
  NotificationCategory category{kCategoryIdentifier,
                                {NotificationAction{kKnowItActionIdentifier, QStringLiteral("I know this")},
                                 NotificationAction{kReviewAgainActionIdentifier, QStringLiteral("Review again")}}};
  NotificationCenter::current().setCategories({category});
}

void NotificationScheduler::handleNotificationSettings(const NotificationSettings& settings) {
  const bool granted = settings.authorizationStatus == AuthorizationStatus::Authorized;
  logLine(QStringLiteral("[NotificationScheduler] authorization status: %1 (granted=%2)")
              .arg(authorizationStatusDescription(settings.authorizationStatus))
              .arg(granted ? 1 : 0));
  // Posted to the application object, so that the setting is written on that object's thread,
  // whichever thread brought the answer.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [granted] { UserDefaults::standard().setBool(QStringLiteral("notificationPermissionGranted"), granted); },
      Qt::QueuedConnection);
}

void NotificationScheduler::handleAuthorizationResult(bool granted) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [granted] { UserDefaults::standard().setBool(QStringLiteral("notificationPermissionGranted"), granted); },
      Qt::QueuedConnection);
}

}  // namespace gm
