/*
 * Asks PackageKit over the D-Bus session bus to install packages and turns the failures into
 * TranslationError. The coroutine checks the connection, then whether the service is running or
 * can be started, and only then sends the install call and waits for its reply. The helpers before
 * it build the messages and the error texts; those for a missing bus or service end with a command
 * the user can run by hand.
 */
#include "platform/translation/PackageKitInstaller.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <qcoro/qcorodbus.h>

#include "platform/translation/TranslationEngine.h"

namespace gm {
namespace {

const QString kService = QStringLiteral("org.freedesktop.PackageKit");
// Installing can take minutes while the user reads the confirmation and packages download.
constexpr int kInstallTimeoutMs = 60 * 60 * 1000;

QString installHint(const QStringList& packages) {
  return QStringLiteral("Install these packages and try again: %1 (for example: sudo apt-get install %2).")
      .arg(packages.join(QStringLiteral(", ")), packages.join(u' '));
}

QDBusMessage busMessage(const QString& method, const QVariantList& args) {
  QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                  QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"), method);
  m.setArguments(args);
  return m;
}

QDBusMessage installMessage(const QStringList& packages) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/PackageKit"),
                                                     QStringLiteral("org.freedesktop.PackageKit.Modify"),
                                                     QStringLiteral("InstallPackageNames"));
  // The C++ types decide the D-Bus signature: an unsigned 32-bit number, a string list and a
  // string. A plain int would be sent as a signed number and change it.
  call.setArguments({QVariant::fromValue(quint32(0)), QVariant::fromValue(packages), QString()});
  return call;
}

QString noBusDescription(const QStringList& packages) {
  return QStringLiteral("There is no desktop session bus, so PackageKit cannot install the language data. ") +
         installHint(packages);
}

QString notRunningDescription(const QStringList& packages) {
  return QStringLiteral("PackageKit is not running, so the language data cannot be installed from here. ") +
         installHint(packages);
}

QString failedDescription(const QStringList& packages, const QDBusMessage& reply) {
  const QString why = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
  return QStringLiteral("PackageKit could not install %1: %2").arg(packages.join(QStringLiteral(", ")), why);
}

}  // namespace

// The list is taken by value because the coroutine still needs it after each co_await, when a
// caller's temporary could be gone.
QCoro::Task<void> installPackagesWithPackageKit(QStringList packages) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) throw TranslationError(noBusDescription(packages));
  // (g++ 12 cannot keep a string literal inside a co_await expression: build first.)
  const QDBusMessage hasOwner = busMessage(QString::fromLatin1("NameHasOwner"), {kService});
  const QDBusMessage listActivatable = busMessage(QString::fromLatin1("ListActivatableNames"), {});
  const QDBusMessage owned = co_await bus.asyncCall(hasOwner, 5000);
  // A failed or timed-out call arrives as an error message, not an exception, so the type and the
  // argument count are checked before the first argument is read.
  bool available = owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty() &&
                   owned.arguments().first().toBool();
  // A service without an owner may still be started by the bus on its first call, so being listed
  // as activatable is enough to go on.
  if (!available) {
    const QDBusMessage activatable = co_await bus.asyncCall(listActivatable, 5000);
    available = activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty() &&
                activatable.arguments().first().toStringList().contains(kService);
  }
  if (!available) throw TranslationError(notRunningDescription(packages));
  const QDBusMessage install = installMessage(packages);
  const QDBusMessage reply = co_await bus.asyncCall(install, kInstallTimeoutMs);
  // Running out of kInstallTimeoutMs also ends here, as an error reply.
  if (reply.type() == QDBusMessage::ErrorMessage) throw TranslationError(failedDescription(packages, reply));
}

}  // namespace gm
