/*
 * Picks the notification centre the program uses: an installed one wins, otherwise the desktop's
 * is created on first use and then reused.
 */
#include "platform/notifications/NotificationCenter.h"

#include <QCoreApplication>
#include <QPointer>

#include "platform/notifications/FreedesktopNotificationCenter.h"

namespace gm {
namespace {
// The centre is not owned, so a QPointer holds it: once its owner deletes it, this reads null and
// current() falls back to the desktop's.
QPointer<NotificationCenter>& installed() {
  static QPointer<NotificationCenter> center;
  return center;
}
}  // namespace

NotificationCenter& NotificationCenter::current() {
  if (installed()) return *installed();
  static QPointer<NotificationCenter> desktop;
  // The application object, if it exists by now, becomes the parent and deletes this centre.
  if (!desktop) desktop = new FreedesktopNotificationCenter(QDBusConnection::sessionBus(),
                                                   FreedesktopNotificationCenter::defaultDeliveredRecordPath(),
                                                   QCoreApplication::instance());
  return *desktop;
}

void NotificationCenter::setCurrent(NotificationCenter* center) { installed() = center; }

QString authorizationStatusDescription(AuthorizationStatus status) {
  switch (status) {
    case AuthorizationStatus::NotDetermined: return QStringLiteral("notDetermined");
    case AuthorizationStatus::Denied: return QStringLiteral("denied");
    case AuthorizationStatus::Authorized: return QStringLiteral("authorized");
    case AuthorizationStatus::Provisional: return QStringLiteral("provisional");
    case AuthorizationStatus::Ephemeral: return QStringLiteral("ephemeral");
  }
  // Reached only by values without an enumerator: 7 cast to the enum gives "7".
  return QString::number(static_cast<int>(status));
}

}  // namespace gm
