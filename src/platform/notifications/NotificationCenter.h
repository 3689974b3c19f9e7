#pragma once

#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QCoroTask>
#include <functional>
#include <optional>

#include "platform/core/Date.h"

namespace gm {

// A button offered with a notification of its category.
struct NotificationAction {
  QString identifier;
  QString title;
};

// A kind of notification and the actions shown with it, in order.
struct NotificationCategory {
  QString identifier;
  QList<NotificationAction> actions;
};

struct NotificationContent {
  QString title;
  QString body;
  bool defaultSound = false;
  // Handed back untouched with the delivered notification and its responses.
  QVariantMap userInfo;
  QString categoryIdentifier;
};

// A notification to show once, `timeInterval` seconds after it was added.
struct NotificationRequest {
  QString identifier;
  NotificationContent content;
  double timeInterval = 0;
};

// A notification that has been shown.
struct Notification {
  Date date = 0;
  NotificationRequest request;
};

// The action identifier of a plain click on a notification.
inline const QString kNotificationDefaultActionIdentifier = QStringLiteral("default");
// The action identifier of a dismissal; sent only for categories that ask for it,
// and no category here does, so closing a notification answers nothing.
inline const QString kNotificationDismissActionIdentifier = QStringLiteral("dismiss");

struct NotificationResponse {
  Notification notification;
  QString actionIdentifier;
};

// Raw values as the desktop frameworks number them; only `Authorized` is granted.
enum class AuthorizationStatus { NotDetermined = 0, Denied = 1, Authorized = 2, Provisional = 3, Ephemeral = 4 };
QString authorizationStatusDescription(AuthorizationStatus status);

struct NotificationSettings {
  AuthorizationStatus authorizationStatus = AuthorizationStatus::NotDetermined;
};

enum class AuthorizationOption { Badge = 1, Sound = 2, Alert = 4 };
Q_DECLARE_FLAGS(AuthorizationOptions, AuthorizationOption)

struct AuthorizationResult {
  bool granted = false;
  std::optional<QString> error;
};

// How a notification that arrives while the application is in front is shown.
enum class PresentationOption { Badge = 1, Sound = 2, Alert = 4, List = 8, Banner = 16 };
Q_DECLARE_FLAGS(PresentationOptions, PresentationOption)

struct NotificationError {
  QString localizedDescription;
};

// Receives the user's answers. Both calls come on the main thread; each
// completion handler must be called exactly once.
class NotificationCenterDelegate {
 public:
  virtual ~NotificationCenterDelegate() = default;
  virtual void didReceiveResponse(const NotificationResponse& response, std::function<void()> completionHandler) = 0;
  // Asked before a notification is shown while the application is in front.
  virtual void willPresent(const Notification& notification,
                           std::function<void(PresentationOptions)> completionHandler) = 0;
};

// The application's notification centre. All calls on the main thread; the
// awaitable ones resume there.
class NotificationCenter : public QObject {
  Q_OBJECT
 public:
  // The centre the program talks to: the desktop's notification server unless
  // another one was installed with setCurrent().
  static NotificationCenter& current();
  // Installs `center` (not owned) as the current one; nullptr goes back to the desktop's.
  static void setCurrent(NotificationCenter* center);

  using QObject::QObject;

  // Requests not yet shown, in the order they were added.
  virtual QCoro::Task<QList<NotificationRequest>> pendingRequests() = 0;
  virtual void removePendingRequests(const QStringList& identifiers) = 0;
  // Notifications shown and not yet closed.
  virtual QCoro::Task<QList<Notification>> deliveredNotifications() = 0;
  virtual void removeDeliveredNotifications(const QStringList& identifiers) = 0;
  // Adds a request; one with the identifier of a pending request replaces it.
  // The result is the error, or none on success.
  virtual QCoro::Task<std::optional<NotificationError>> add(NotificationRequest request) = 0;
  // Replaces the application's categories.
  virtual void setCategories(const QList<NotificationCategory>& categories) = 0;
  virtual QCoro::Task<NotificationSettings> notificationSettings() = 0;
  virtual QCoro::Task<AuthorizationResult> requestAuthorization(AuthorizationOptions options) = 0;

  void setDelegate(NotificationCenterDelegate* delegate) { delegate_ = delegate; }
  NotificationCenterDelegate* delegate() const { return delegate_; }

 private:
  NotificationCenterDelegate* delegate_ = nullptr;
};

}  // namespace gm

Q_DECLARE_OPERATORS_FOR_FLAGS(gm::AuthorizationOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(gm::PresentationOptions)
