#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/WallClockTimer.h"
#include "records/Records.h"

namespace gm {

// Turns the deck into reminders: a plan of 60 one-shot notifications, one
// reminder interval apart, never-shown cards first, then the least recently
// shown. Every re-plan replaces the previous plan's reminders, and the plan
// renews itself after 30 intervals.
//
// Plans race through the notification centre's answers; the generation
// counter makes the newest re-plan or cancel the one that stands.
class NotificationScheduler : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSlotCount = 60;
  static constexpr int kRenewalIntervals = 30;
  static constexpr double kMaxRenewalToleranceSeconds = 300;
  static constexpr double kDefaultIntervalSeconds = 14400;
  static constexpr double kMinimumIntervalSeconds = 60;

  static inline const QString kSlotIdentifierPrefix = QStringLiteral("glossmere-flashcard-slot-");
  static inline const QString kLegacyIdentifierPrefix = QStringLiteral("glossmere-flashcard-");
  static inline const QString kCardIdKey = QStringLiteral("cardId");
  static inline const QString kCategoryIdentifier = QStringLiteral("FLASHCARD_REMINDER");
  static inline const QString kKnowItActionIdentifier = QStringLiteral("FLASHCARD_KNOW_IT");
  static inline const QString kReviewAgainActionIdentifier = QStringLiteral("FLASHCARD_REVIEW_AGAIN");

  static NotificationScheduler& shared();
  // Drops the shared scheduler (its timer and generation) so tests start afresh.
  static void resetShared();

  void reschedule();
  void cancelReminders();
  // Removes the pending and delivered reminders whose "cardId" is `cardID`.
  QCoro::Task<> removeNotifications(QString cardID);
  void registerNotificationCategories();
  void handleNotificationSettings(const NotificationSettings& settings);
  void handleAuthorizationResult(bool granted);

  static std::vector<ReviewCard> plannedCards(const std::vector<ReviewCard>& cards);
  // "notificationIntervalHours" in seconds when positive, else 4 hours; at
  // least one minute, and 4 hours for a value too large to count in seconds
  // (each with one log line).
  static double reminderInterval();
  static QString requestIdentifier(int slot, const QUuid& cardId);
  static NotificationContent reminderContent(const ReviewCard& card);
  // Identifiers of the reminders a plan replaces, in either form.
  static bool isReminderIdentifier(const QString& identifier);

  qint64 scheduleGeneration() const { return scheduleGeneration_; }
  // The armed renewal timer, or null.
  const WallClockTimer* renewalTimer() const { return renewalTimer_.get(); }

 private:
  explicit NotificationScheduler(QObject* parent);
  void armRenewalTimer(double interval);
  void stopRenewalTimer();
  QCoro::Task<> replacePlan(qint64 generation, std::vector<NotificationRequest> requests);
  // Removes the pending reminders of both identifier forms once the centre has
  // answered; false (nothing removed) when the generation moved on meanwhile.
  QCoro::Task<bool> removeReminders(qint64 generation);

  qint64 scheduleGeneration_ = 0;
  std::unique_ptr<WallClockTimer> renewalTimer_;
};

}  // namespace gm
