/*
 * Reads and sets the desktop's accessibility switch over the D-Bus session bus. The blocking and
 * the coroutine read send the same request and judge the reply in the same function, so they
 * differ only in how they wait. No connection, an error reply and a timeout all come out as false,
 * so a false read does not prove that the switch is off.
 */
#include "platform/accessibility/AccessibilityAccess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <qcoro/qcorodbuspendingcall.h>

namespace gm::accessibility {
namespace {

constexpr int kTimeoutMs = 500;

QDBusMessage statusCall(const QString& method) {
  QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                  QStringLiteral("org.freedesktop.DBus.Properties"), method);
  return m;
}

QDBusMessage getEnabled() {
  QDBusMessage m = statusCall(QStringLiteral("Get"));
  m << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
  return m;
}

bool enabledFrom(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // Get wraps the property's value in a D-Bus variant, which is unpacked first; a value of another
  // type counts as off instead of being converted.
  const QVariant v = reply.arguments().constFirst().value<QDBusVariant>().variant();
  return v.typeId() == QMetaType::Bool && v.toBool();
}

}  // namespace

bool isEnabledNow() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  return enabledFrom(bus.call(getEnabled(), QDBus::Block, kTimeoutMs));
}

QCoro::Task<bool> readEnabled() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return false;
  QDBusPendingCall call = bus.asyncCall(getEnabled(), kTimeoutMs);
  const QDBusMessage reply = co_await call;
  co_return enabledFrom(reply);
}

QCoro::Task<bool> enable() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return false;
  QDBusMessage m = statusCall(QStringLiteral("Set"));
  // Set takes its value as a variant, so a bare bool would give the call the wrong signature.
  m << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
  QDBusPendingCall call = bus.asyncCall(m, kTimeoutMs);
  const QDBusMessage reply = co_await call;
  co_return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace gm::accessibility
