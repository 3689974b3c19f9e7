#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QList>
#include <optional>

#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/WallClockTimer.h"

namespace gm {

// The notification centre of a freedesktop desktop.
//
// Pending requests are kept here with their due times and shown when that time
// has come, through org.freedesktop.Notifications on the session bus. Pending
// requests are not kept across a restart: the application plans its reminders
// again at launch. The server keeps showing delivered notifications after this
// process ends, so their server ids and requests are kept in the runtime folder;
// a later process takes them over while the same server runs, and an answer to
// one of them still reaches the delegate.
// A click ("default") and the category's actions come back as delegate
// responses; a notification closed or expired answers nothing and only leaves
// the delivered list.
class FreedesktopNotificationCenter : public NotificationCenter {
  Q_OBJECT
 public:
  static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
  static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
  static inline const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
  static inline const QString kApplicationName = QStringLiteral("Glossmere");
  // The freedesktop sound theme's name for the desktop's default alert.
  static inline const QString kDefaultSoundName = QStringLiteral("message-new-instant");

  // `deliveredRecordPath`: where the delivered notifications are kept for a later process.
  explicit FreedesktopNotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus(),
                                         QString deliveredRecordPath = defaultDeliveredRecordPath(),
                                         QObject* parent = nullptr);
  ~FreedesktopNotificationCenter() override;

  QCoro::Task<QList<NotificationRequest>> pendingRequests() override;
  void removePendingRequests(const QStringList& identifiers) override;
  QCoro::Task<QList<Notification>> deliveredNotifications() override;
  void removeDeliveredNotifications(const QStringList& identifiers) override;
  QCoro::Task<std::optional<NotificationError>> add(NotificationRequest request) override;
  void setCategories(const QList<NotificationCategory>& categories) override;
  QCoro::Task<NotificationSettings> notificationSettings() override;
  QCoro::Task<AuthorizationResult> requestAuthorization(AuthorizationOptions options) override;

  // The Notify arguments for a content: the action list (identifier, title
  // pairs, then "default" for a click) and the body as the server shows it
  // (escaped when the server reads markup in it).
  QStringList actionList(const NotificationContent& content) const;
  static QString bodyText(const QString& body, const QStringList& serverCapabilities);

  // In the user's runtime folder (the temporary folder when there is none).
  static QString defaultDeliveredRecordPath();
  // True once the notifications delivered by an earlier process were taken over (or dropped).
  bool tookOverEarlierDeliveries() const { return takeOverDone_; }

 private slots:
  void actionInvoked(uint id, const QString& actionKey);
  void notificationClosed(uint id, uint reason);
  void earlierActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message);
  void earlierNotificationClosed(uint id, uint reason, const QDBusMessage& message);

 private:
  struct Pending {
    NotificationRequest request;
    Date due = 0;
  };
  struct Delivered {
    quint64 serial = 0;
    Notification notification;
    uint serverId = 0;  // 0 until the server has answered Notify
    bool removed = false;
    QString server;               // the unique bus name of the server that showed it
    bool earlierProcess = false;  // delivered before this process started
  };

  void armDueTimer();
  void presentDue();
  void present(const Notification& notification);
  void show(const Notification& notification, bool sound);
  QCoro::Task<> notify(quint64 serial, Notification notification, bool sound);
  // The server's capabilities, or none when no server answers (the error in `error`).
  QCoro::Task<std::optional<QStringList>> capabilities(bool refresh, QString* error = nullptr);
  void closeOnServer(uint serverId);
  // The delivered record: read at start, adopted when the same server still runs.
  QCoro::Task<> takeOverEarlierDeliveries();
  void writeDeliveredRecord();
  void updateEarlierAnswerWatch();
  bool fromEarlierProcess(uint id, const QDBusMessage& message) const;

  QDBusConnection bus_;
  QString deliveredRecordPath_;
  QString serverOwner_;  // the server's unique bus name when the record was last written
  QString monitorName_;  // the monitor connection for answers to an earlier process's notifications
  bool takeOverDone_ = false;
  QDBusServiceWatcher watcher_;
  QList<Pending> pending_;
  QList<Delivered> delivered_;
  QList<NotificationCategory> categories_;
  WallClockTimer dueTimer_;
  std::optional<QStringList> capabilities_;
  quint64 nextSerial_ = 1;
  bool reportedNoActions_ = false;
};

}  // namespace gm
