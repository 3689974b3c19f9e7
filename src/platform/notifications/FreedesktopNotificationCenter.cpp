/*
 * Shows scheduled notifications through the desktop's notification server over D-Bus and passes
 * the user's answers to the delegate. A request waits in pending_ until its due time, then moves
 * to delivered_, is sent with Notify and gets the server's id from the reply. That id matches
 * later signals to their entry. Shown notifications are also recorded in a file, from which the
 * next process takes them over and receives their answers through a monitor connection. Coroutines
 * that use the object after a wait first check that it still exists.
 */
#include "platform/notifications/FreedesktopNotificationCenter.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unistd.h>

#include "platform/core/Log.h"

namespace gm {

namespace {
// The server's bus name is stored beside its id, because the id has a meaning only together with
// the server that gave it. The time interval is left out: a shown notification no longer waits for
// anything.
QJsonObject recordOf(uint serverId, const QString& server, const Notification& n) {
  const NotificationContent& c = n.request.content;
  return QJsonObject{{QStringLiteral("serverId"), qint64(serverId)},
                     {QStringLiteral("server"), server},
                     {QStringLiteral("date"), n.date},
                     {QStringLiteral("identifier"), n.request.identifier},
                     {QStringLiteral("title"), c.title},
                     {QStringLiteral("body"), c.body},
                     {QStringLiteral("defaultSound"), c.defaultSound},
                     {QStringLiteral("categoryIdentifier"), c.categoryIdentifier},
                     {QStringLiteral("userInfo"), QJsonObject::fromVariantMap(c.userInfo)}};
}

// The counterpart of recordOf(), except for the server's id and name, which the caller reads
// itself. Absent fields become zero, false or empty.
Notification notificationOf(const QJsonObject& o) {
  Notification n;
  n.date = o.value(QStringLiteral("date")).toDouble();
  n.request.identifier = o.value(QStringLiteral("identifier")).toString();
  NotificationContent& c = n.request.content;
  c.title = o.value(QStringLiteral("title")).toString();
  c.body = o.value(QStringLiteral("body")).toString();
  c.defaultSound = o.value(QStringLiteral("defaultSound")).toBool();
  c.categoryIdentifier = o.value(QStringLiteral("categoryIdentifier")).toString();
  // Values return in the types JSON can express, so their readers must convert them and not rely
  // on the exact type once stored.
  c.userInfo = o.value(QStringLiteral("userInfo")).toObject().toVariantMap();
  return n;
}
}  // namespace

QString FreedesktopNotificationCenter::defaultDeliveredRecordPath() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  // The user id keeps users apart where the runtime folder is shared (/tmp).
  return dir + QStringLiteral("/glossmere-%1-delivered-notifications.json").arg(getuid());
}

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection bus, QString deliveredRecordPath,
                                                             QObject* parent)
    : NotificationCenter(parent),
      bus_(std::move(bus)),
      deliveredRecordPath_(std::move(deliveredRecordPath)),
      watcher_(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
  connect(&dueTimer_, &WallClockTimer::timeout, this, &FreedesktopNotificationCenter::presentDue);
  // Another server may read markup differently or lack actions: ask it afresh.
  connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { capabilities_.reset(); });
  if (bus_.isConnected()) {
    // The slots are matched by the signature in the string, which has to agree with the argument
    // types of the D-Bus signal.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
  }
  // Runs inside the constructor up to its first wait, and to its end when there are no earlier
  // records. Nobody awaits the task; it checks for itself whether the object is still there.
  takeOverEarlierDeliveries();
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() {
  // A named connection stays registered with Qt until it is closed by its name.
  if (!monitorName_.isEmpty()) QDBusConnection::disconnectFromBus(monitorName_);
}

QCoro::Task<QList<NotificationRequest>> FreedesktopNotificationCenter::pendingRequests() {
  QList<NotificationRequest> list;
  list.reserve(pending_.size());
  for (const Pending& p : pending_) list.append(p.request);
  co_return list;
}

void FreedesktopNotificationCenter::removePendingRequests(const QStringList& identifiers) {
  if (identifiers.isEmpty()) return;
  const QSet<QString> ids(identifiers.begin(), identifiers.end());
  pending_.removeIf([&](const Pending& p) { return ids.contains(p.request.identifier); });
  // The removed request may have been the nearest one, or the last.
  armDueTimer();
}

QCoro::Task<QList<Notification>> FreedesktopNotificationCenter::deliveredNotifications() {
  QList<Notification> list;
  for (const Delivered& d : delivered_) {
    // An entry marked as removed stays in the list while its Notify call is unanswered, but
    // callers must not see it any more.
    if (!d.removed) list.append(d.notification);
  }
  co_return list;
}

// An entry with a server id is closed and dropped at once. One still waiting for its id cannot be
// closed yet, so it is only marked and left for notify() to finish.
void FreedesktopNotificationCenter::removeDeliveredNotifications(const QStringList& identifiers) {
  if (identifiers.isEmpty()) return;
  const QSet<QString> ids(identifiers.begin(), identifiers.end());
  for (Delivered& d : delivered_) {
    if (d.removed || !ids.contains(d.notification.request.identifier)) continue;
    d.removed = true;
    // Not yet on the server: it is closed as soon as Notify answers.
    if (d.serverId != 0) closeOnServer(d.serverId);
  }
  // Entries without an id must survive this: notify() finds the removal mark there when the reply
  // comes.
  delivered_.removeIf([](const Delivered& d) { return d.removed && d.serverId != 0; });
  writeDeliveredRecord();
}

QCoro::Task<std::optional<NotificationError>> FreedesktopNotificationCenter::add(NotificationRequest request) {
  // NaN would pass the comparison with 0, so finiteness is tested as well.
  if (!std::isfinite(request.timeInterval) || request.timeInterval <= 0) {
    co_return NotificationError{QStringLiteral("The time interval of a notification must be greater than 0.")};
  }
  // A new request replaces a pending one with the same identifier; notifications already shown are
  // untouched.
  pending_.removeIf([&](const Pending& p) { return p.request.identifier == request.identifier; });
  // The interval becomes a fixed date counted from this call. It has to be read before the request
  // is moved on the next line.
  const Date due = dateNow() + request.timeInterval;
  pending_.append(Pending{std::move(request), due});
  armDueTimer();
  co_return std::nullopt;
}

// Categories are looked up when a notification is sent, so a change affects those sent later,
// including requests already pending.
void FreedesktopNotificationCenter::setCategories(const QList<NotificationCategory>& categories) {
  categories_ = categories;
}

QCoro::Task<NotificationSettings> FreedesktopNotificationCenter::notificationSettings() {
  // Asks the server again despite the cache, so that one started or gone in the meantime is
  // noticed.
  const auto caps = co_await capabilities(true);
  co_return NotificationSettings{caps ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied};
}

QCoro::Task<AuthorizationResult> FreedesktopNotificationCenter::requestAuthorization(AuthorizationOptions) {
  // The desktop asks the user nothing: a server that answers shows what it is sent.
  QString error;
  // error lives in this coroutine's frame, which stays alive while the awaited call may write to
  // it.
  const auto caps = co_await capabilities(true, &error);
  if (!caps) co_return AuthorizationResult{false, error};
  co_return AuthorizationResult{true, std::nullopt};
}

// Notify takes actions as a flat list alternating key and label. A category with one action
// therefore gives four strings: its pair, then the default pair with an empty label, which is
// added even without a matching category.
QStringList FreedesktopNotificationCenter::actionList(const NotificationContent& content) const {
  QStringList actions;
  for (const NotificationCategory& category : categories_) {
    if (category.identifier != content.categoryIdentifier) continue;
    for (const NotificationAction& action : category.actions) actions << action.identifier << action.title;
    // Only the first category with the identifier counts.
    break;
  }
  actions << kNotificationDefaultActionIdentifier << QString();
  return actions;
}

// A server that reads markup would take "a < b" for the start of a tag, so it gets "a &lt; b". One
// that does not would show the escape itself, so it gets the plain text.
QString FreedesktopNotificationCenter::bodyText(const QString& body, const QStringList& serverCapabilities) {
  return serverCapabilities.contains(QStringLiteral("body-markup")) ? body.toHtmlEscaped() : body;
}

// A single timer serves all requests, set to the earliest due date. It must be called after every
// change of pending_.
void FreedesktopNotificationCenter::armDueTimer() {
  if (pending_.isEmpty()) {
    dueTimer_.stop();
    return;
  }
  Date nearest = pending_.first().due;
  for (const Pending& p : pending_) nearest = std::min(nearest, p.due);
  // A timer already running for the same date is left alone.
  if (!dueTimer_.isActive() || dueTimer_.dueDate() != nearest) dueTimer_.start(nearest);
}

void FreedesktopNotificationCenter::presentDue() {
  const Date now = dateNow();
  // Due requests are copied out and removed before any is presented, because present() calls the
  // delegate, which may add or remove requests and so change pending_.
  QList<Pending> due;
  for (const Pending& p : pending_) {
    if (p.due <= now) due.append(p);
  }
  pending_.removeIf([now](const Pending& p) { return p.due <= now; });
  armDueTimer();
  // Several can be due at once, for example after the computer slept. They appear in order of
  // their due dates, and equal dates keep the order in which they were added.
  std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
  // The notification carries the time it is shown, not the time it was due.
  for (const Pending& p : due) present(Notification{now, p.request});
}

void FreedesktopNotificationCenter::present(const Notification& notification) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Only a GUI application has a meaningful application state; without one the program counts as
  // being in the background.
  const bool inFront = app && QGuiApplication::applicationState() == Qt::ApplicationActive;
  // The delegate is consulted only while the application is in front. Otherwise, or without a
  // delegate, the notification is shown as requested.
  if (!inFront || !delegate()) {
    show(notification, notification.request.content.defaultSound);
    return;
  }
  QPointer<FreedesktopNotificationCenter> self(this);
  // The flag is shared by all copies of the callback, so a second answer is ignored whichever copy
  // delivers it.
  auto answered = std::make_shared<bool>(false);
  delegate()->willPresent(notification, [self, answered, notification](PresentationOptions options) {
    // The delegate may answer late, when this object is already gone.
    if (*answered || !self) return;
    *answered = true;
    const PresentationOptions shown = PresentationOption::Banner | PresentationOption::Alert | PresentationOption::List;
    // Sound alone shows nothing, and a notification turned down here never enters delivered_.
    if (!(options & shown)) return;
    // Sound needs both the request's wish and the delegate's consent.
    self->show(notification, notification.request.content.defaultSound && options.testFlag(PresentationOption::Sound));
  });
}

void FreedesktopNotificationCenter::show(const Notification& notification, bool sound) {
  // Several delivered entries can share an identifier, so a serial of its own tells notify() which
  // one a reply belongs to.
  const quint64 serial = nextSerial_++;
  // Added before the call goes out, so that a removal during the wait finds the entry; server id 0
  // marks it as unanswered.
  delivered_.append(Delivered{serial, notification, 0, false});
  notify(serial, notification, sound);
}

// The notification is taken by value because the coroutine outlives the caller's reference once it
// waits.
QCoro::Task<> FreedesktopNotificationCenter::notify(quint64 serial, Notification notification, bool sound) {
  QPointer<FreedesktopNotificationCenter> self(this);
  const auto caps = co_await capabilities(false);
  if (!self) co_return;
  const NotificationContent& content = notification.request.content;
  QVariantMap hints;
  if (sound) hints.insert(QStringLiteral("sound-name"), kDefaultSoundName);
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // The arguments follow the Notify signature, so the integer casts matter: 0 replaces no earlier
  // notification, the empty string names no icon, and −1 leaves the display time to the server. If
  // the capabilities are unknown, the body goes out as plain text.
  call << kApplicationName << uint(0) << QString() << content.title << bodyText(content.body, caps.value_or(QStringList()))
       << actionList(content) << hints << int(-1);
  const QDBusMessage reply = co_await bus_.asyncCall(call);
  if (!self) co_return;
  // Looked up afresh, since the list may have changed during the wait and an iterator kept across
  // it could be invalid.
  auto it = std::find_if(delivered_.begin(), delivered_.end(), [serial](const Delivered& d) { return d.serial == serial; });
  if (it == delivered_.end()) co_return;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    logLine(QStringLiteral("[FreedesktopNotificationCenter] Could not show the notification %1: %2")
                .arg(notification.request.identifier, reply.errorMessage()));
    // What the server did not accept must not be listed as delivered. It was never in the record,
    // so the file needs no update.
    delivered_.erase(it);
    co_return;
  }
  it->serverId = reply.arguments().first().toUInt();
  // The sender of the reply is the server's unique bus name, which the next process compares with
  // the current owner before it trusts the id.
  it->server = reply.service();
  // Removed while the call was under way: only now is there an id to close it with.
  if (it->removed) {
    closeOnServer(it->serverId);
    delivered_.erase(it);
    co_return;
  }
  writeDeliveredRecord();
}

// Gives the server's capabilities, or nothing when no server answers; error is written only for a
// missing bus or a failed call. With refresh false a cached list is returned without a call. A
// failed refresh leaves the cached list as it was.
QCoro::Task<std::optional<QStringList>> FreedesktopNotificationCenter::capabilities(bool refresh, QString* error) {
  // Copies: QCoro 0.8 moves from any lvalue given to co_return.
  if (capabilities_ && !refresh) {
    std::optional<QStringList> cached = capabilities_;
    co_return cached;
  }
  QPointer<FreedesktopNotificationCenter> self(this);
  if (!bus_.isConnected()) {
    if (error) *error = QStringLiteral("There is no session bus.");
    co_return std::nullopt;
  }
  const QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
  const QDBusMessage reply = co_await bus_.asyncCall(call);
  // The object is gone, so neither its members nor error may be touched.
  if (!self) co_return std::nullopt;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    if (error) *error = QStringLiteral("No notification server answers on the session bus: %1").arg(reply.errorMessage());
    co_return std::nullopt;
  }
  capabilities_ = reply.arguments().first().toStringList();
  // Reported once per object, although the capabilities may be asked for many times.
  if (!capabilities_->contains(QStringLiteral("actions")) && !reportedNoActions_) {
    reportedNoActions_ = true;
    logLine(QStringLiteral("[FreedesktopNotificationCenter] The notification server offers no actions, so reminders are "
                           "shown without their answers"));
  }
  std::optional<QStringList> answer = capabilities_;
  co_return answer;
}

void FreedesktopNotificationCenter::closeOnServer(uint serverId) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
  call << serverId;
  bus_.asyncCall(call);  // A notification already gone answers with an error; nothing to do then.
}

void FreedesktopNotificationCenter::actionInvoked(uint id, const QString& actionKey) {
  auto it = std::find_if(delivered_.begin(), delivered_.end(),
                         [id](const Delivered& d) { return d.serverId == id && !d.removed; });
  if (it == delivered_.end()) return;  // Another application's, or one already answered.
  // Copied first, because erasing the entry destroys the original that the delegate is to receive.
  const Notification notification = it->notification;
  // An answered notification is done with; some servers leave it open.
  delivered_.erase(it);
  // The server may answer this with NotificationClosed, which then finds no entry and changes
  // nothing.
  closeOnServer(id);
  writeDeliveredRecord();
  // Comes last, when the list and the record are already up to date, as the delegate may call back
  // into this object.
  if (NotificationCenterDelegate* d = delegate()) d->didReceiveResponse(NotificationResponse{notification, actionKey}, [] {});
}

// The signal reaches every listener on the bus, so ids without an entry here are ignored, and the
// file is rewritten only if something was removed. The reason for closing makes no difference.
void FreedesktopNotificationCenter::notificationClosed(uint id, uint) {
  if (delivered_.removeIf([id](const Delivered& d) { return d.serverId == id; }) > 0) writeDeliveredRecord();
}

// ---- Delivered notifications across a restart

QCoro::Task<> FreedesktopNotificationCenter::takeOverEarlierDeliveries() {
  QPointer<FreedesktopNotificationCenter> self(this);
  QJsonArray records;
  {
    QFile file(deliveredRecordPath_);
    // A file that cannot be opened is not logged: it is absent whenever nothing was left on the
    // screen.
    if (file.open(QIODevice::ReadOnly)) {
      QJsonParseError error;
      const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
      if (doc.isArray()) {
        records = doc.array();
      } else {
        logLine(QStringLiteral("[FreedesktopNotificationCenter] Could not read the notifications shown before this start "
                               "from %1: %2")
                    .arg(deliveredRecordPath_,
                         error.error != QJsonParseError::NoError ? error.errorString()
                                                                 : QStringLiteral("not a JSON array")));
      }
    }
  }
  // Stays empty without a bus or a running server, and then every earlier record is dropped below.
  QString owner;
  if (!records.isEmpty() && bus_.isConnected()) {
    // Asks the bus for the unique name behind the service name. The bus does not reuse such names
    // while it runs, so an equal name means the same server is still there.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << kService;
    const QDBusMessage reply = co_await bus_.asyncCall(call);
    if (!self) co_return;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      owner = reply.arguments().first().toString();
  }
  // Server ids mean something only to the server that gave them: another one
  // (a restarted server) no longer shows those notifications.
  for (const QJsonValue& value : records) {
    const QJsonObject o = value.toObject();
    const uint serverId = uint(o.value(QStringLiteral("serverId")).toInteger());
    if (serverId == 0 || owner.isEmpty() || o.value(QStringLiteral("server")).toString() != owner) continue;
    // The list may have grown during the wait, and an id must not be entered twice.
    const bool known = std::any_of(delivered_.begin(), delivered_.end(),
                                   [serverId](const Delivered& d) { return d.serverId == serverId; });
    if (known) continue;
    Delivered d{nextSerial_++, notificationOf(o), serverId, false};
    d.server = owner;
    // Marks entries whose signals are addressed to the former process, and which therefore need
    // the monitor.
    d.earlierProcess = true;
    delivered_.append(std::move(d));
  }
  // Must precede the write, which does nothing until this is set. That write also covers
  // notifications shown during the wait, drops outdated records from the file and starts the
  // monitor if one is needed.
  takeOverDone_ = true;
  writeDeliveredRecord();
}

void FreedesktopNotificationCenter::writeDeliveredRecord() {
  // Until the earlier record is read, writing would lose it.
  if (!takeOverDone_) return;
  QJsonArray records;
  for (const Delivered& d : delivered_) {
    // Entries without a server id could not be recognised by a later process, so they are recorded
    // only once Notify has answered.
    if (d.serverId != 0 && !d.removed) records.append(recordOf(d.serverId, d.server, d.notification));
  }
  // Stands before the early return, so that the monitor is also closed when the last notification
  // goes.
  updateEarlierAnswerWatch();
  if (records.isEmpty()) {
    QFile::remove(deliveredRecordPath_);
    return;
  }
  // Writes to a temporary file and renames it in commit(), so a reader finds the old record or the
  // new one, never half of one. The permissions are narrowed to the owner before the rename, since
  // the file holds the texts of the notifications.
  QSaveFile file(deliveredRecordPath_);
  const QByteArray bytes = QJsonDocument(records).toJson(QJsonDocument::Compact);
  // Unbuffered: a full disk then fails write() itself, where a buffered write
  // would fail only in commit()'s flush, which still renames the short file.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
      !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !file.commit()) {
    logLine(QStringLiteral("[FreedesktopNotificationCenter] Could not keep the shown notifications at %1: %2")
                .arg(deliveredRecordPath_, file.errorString()));
    file.cancelWriting();
  }
}

void FreedesktopNotificationCenter::updateEarlierAnswerWatch() {
  // The server sends an answer to the process that showed the notification; once
  // that process is gone the bus drops it, and only a monitor connection still
  // sees it. The monitor lives only while such notifications are shown.
  QString owner;
  // One owner is enough: takeOverEarlierDeliveries() accepts only records of the current server,
  // so all earlier entries name the same one.
  for (const Delivered& d : delivered_) {
    if (d.earlierProcess && !d.removed) owner = d.server;
  }
  const bool wanted = bus_.isConnected() && !owner.isEmpty();
  // True when a monitor is wanted and exists, or is neither wanted nor there.
  if (wanted == !monitorName_.isEmpty()) return;
  if (!wanted) {
    QDBusConnection::disconnectFromBus(monitorName_);
    monitorName_.clear();
    return;
  }
  static int serial = 0;
  // Qt returns the existing connection for a name already in use, so each monitor gets a new
  // number.
  monitorName_ = QStringLiteral("glossmere-earlier-notifications-%1").arg(++serial);
  // It needs a connection of its own: once it has become a monitor it may not send messages, while
  // bus_ must go on making calls. For the same reason the signals are connected before
  // BecomeMonitor is called.
  QDBusConnection monitor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, monitorName_);
  // Only the server's own signals; their sender is checked again on arrival.
  monitor.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(earlierActionInvoked(uint, QString, QDBusMessage)));
  monitor.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(earlierNotificationClosed(uint, uint, QDBusMessage)));
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus.Monitoring"),
                                                     QStringLiteral("BecomeMonitor"));
  // The match rule limits the monitor to signals of this server, path and interface; without a
  // rule it would receive the traffic of the whole bus.
  call << QStringList{QStringLiteral("type='signal',sender='%1',path='%2',interface='%3'").arg(owner, kPath, kInterface)}
       << uint(0);
  // Belongs to this object, so the handler cannot run after its end; otherwise it deletes itself
  // when the call has finished.
  auto* watcher = new QDBusPendingCallWatcher(monitor.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    if (w->isError()) {
      logLine(QStringLiteral("[FreedesktopNotificationCenter] Answers to notifications shown before this start cannot be "
                             "received: %1")
                  .arg(w->error().message()));
    }
  });
}

// The sender must be the server that gave the id. Entries of this process are excluded because
// their signals also arrive over bus_ and would otherwise be handled twice.
bool FreedesktopNotificationCenter::fromEarlierProcess(uint id, const QDBusMessage& message) const {
  return std::any_of(delivered_.begin(), delivered_.end(), [&](const Delivered& d) {
    return d.serverId == id && d.earlierProcess && !d.removed && d.server == message.service();
  });
}

// From here an earlier notification is treated like one of this process. When the last of them is
// answered, the record update at the end of that path also closes the monitor.
void FreedesktopNotificationCenter::earlierActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message) {
  if (fromEarlierProcess(id, message)) actionInvoked(id, actionKey);
}

void FreedesktopNotificationCenter::earlierNotificationClosed(uint id, uint reason, const QDBusMessage& message) {
  if (fromEarlierProcess(id, message)) notificationClosed(id, reason);
}

}  // namespace gm
