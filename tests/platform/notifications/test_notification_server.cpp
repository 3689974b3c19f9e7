// The notification centre against the desktop's notification server (dunst in
// the headless session; its menu is scripts/dunst-menu.sh).
#include <algorithm>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "app/AppDelegate.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"
#include "platform/notifications/FreedesktopNotificationCenter.h"
#include "records/ConfusionLogStore.h"
#include "records/NotificationScheduler.h"
#include "records/ReviewDeckStore.h"
#include "records/UsageEventStore.h"

using namespace gm;
using test::waitUntil;

namespace {
// An upper limit, not a delay: the waits end as soon as their condition holds.
constexpr std::chrono::seconds kWait(10);

// Keeps each response for the test to look at and calls the completion handler straight away, so
// that the centre is not left waiting for it.
class RecordingDelegate : public NotificationCenterDelegate {
 public:
  QList<NotificationResponse> responses;
  void didReceiveResponse(const NotificationResponse& response, std::function<void()> completionHandler) override {
    responses.append(response);
    completionHandler();
  }
  void willPresent(const Notification&, std::function<void(PresentationOptions)> completionHandler) override {
    completionHandler(PresentationOption::Banner | PresentationOption::Sound);
  }
};

QString runtimeFile(const QString& name) { return qEnvironmentVariable("XDG_RUNTIME_DIR") + "/" + name; }

// ASSERT_TRUE needs a function returning void, and on failure it leaves this function alone; the
// calling test goes on.
void writeRuntimeFile(const QString& name, const QByteArray& bytes) {
  QFile f(runtimeFile(name));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QString readRuntimeFile(const QString& name) {
  QFile f(runtimeFile(name));
  // A file that is not there reads as empty, so a missing menu shows up as a failed match in the
  // test.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// dunst's own control interface (what dunstctl calls).
QDBusMessage dunst(const QString& method, const QVariantList& args = {}) {
  QDBusMessage call = QDBusMessage::createMethodCall(FreedesktopNotificationCenter::kService,
                                                     FreedesktopNotificationCenter::kPath, "org.dunstproject.cmd0", method);
  call.setArguments(args);
  // The call blocks, and a failure comes back as an error message in place of a reply. Callers
  // that depend on it compare the type.
  return QDBusConnection::sessionBus().call(call);
}

int displayedCount() {
  QDBusMessage call = QDBusMessage::createMethodCall(FreedesktopNotificationCenter::kService,
                                                     FreedesktopNotificationCenter::kPath,
                                                     "org.freedesktop.DBus.Properties", "Get");
  call << QString("org.dunstproject.cmd0") << QString("displayedLength");
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
  // A failed call must not look like an empty screen, so it gives -1, which none of the waits here
  // accept.
  if (reply.arguments().isEmpty()) return -1;
  // The Properties interface wraps each value in a variant, so it is unwrapped twice.
  return reply.arguments().first().value<QDBusVariant>().variant().toInt();
}

// Waits for the task's value, with the longer limit these tests need for a real server. On a
// time-out the test is marked as failed and a default T is returned.
template <typename T>
T await(QCoro::Task<T>&& task) {
  std::optional<T> result;
  task.then([&](T value) { result = std::move(value); });
  EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, kWait));
  return result.value_or(T{});
}

// Starts each test with an empty screen, fresh stores and its own centre on the session bus. The
// home folder is declared first because the centre takes the path of its record from it while it
// is being built.
struct ServerTest : ::testing::Test {
  test::ScopedHome home;
  FreedesktopNotificationCenter center{QDBusConnection::sessionBus(), home.path() + "/delivered.json"};
  RecordingDelegate delegate;

  void SetUp() override {
    ASSERT_EQ(dunst("NotificationCloseAll").type(), QDBusMessage::ReplyMessage) << "no dunst on the session bus";
    // The server may still be closing its notifications when the call returns. Leftovers would
    // spoil the exact counts the tests wait for.
    ASSERT_TRUE(waitUntil([] { return displayedCount() == 0; }, kWait));
    // A choice left by an earlier test would answer this test's menu.
    QFile::remove(runtimeFile("dunst-menu-choice"));
    QFile::remove(runtimeFile("dunst-menu-input"));
    // The scheduler works through the current centre, so this one has to be in place before the
    // test uses it.
    NotificationCenter::setCurrent(&center);
    center.setDelegate(&delegate);
    resetStores();
  }
  void TearDown() override {
    // Reminders are cancelled while the centre is still current, and the short wait lets work that
    // is already queued run before the stores are reset.
    NotificationScheduler::shared().cancelReminders();
    test::spinFor(std::chrono::milliseconds(50));
    resetStores();
    // The centre is a member and is destroyed after this function, so the global pointer has to be
    // cleared first.
    NotificationCenter::setCurrent(nullptr);
    QFile::remove(runtimeFile("dunst-menu-choice"));
    dunst("NotificationCloseAll");
  }
  // Drops the shared objects, so that the next use builds them again without the cards and events
  // of the test before.
  static void resetStores() {
    NotificationScheduler::resetShared();
    ReviewDeckStore::resetShared();
    UsageEventStore::resetShared();
    ConfusionLogStore::resetShared();
  }

  QList<Notification> delivered() { return await(center.deliveredNotifications()); }
};
}  // namespace

TEST_F(ServerTest, ServerOnTheBusMeansAuthorised) {
  test::LogCapture log;
  EXPECT_EQ(await(center.notificationSettings()).authorizationStatus, AuthorizationStatus::Authorized);
  const AuthorizationResult result = await(center.requestAuthorization(AuthorizationOption::Alert | AuthorizationOption::Sound));
  EXPECT_TRUE(result.granted);
  EXPECT_FALSE(result.error.has_value());
  // The capture was set up before the first question to the server, so a complaint from either
  // call would be in it.
  EXPECT_TRUE(log.logLines().isEmpty());  // dunst offers actions
}

TEST_F(ServerTest, PlannedReminderIsShownWithBothAnswersAndAnAnswerReachesTheDelegate) {
  auto& scheduler = NotificationScheduler::shared();
  scheduler.registerNotificationCategories();
  UserDefaults::standard().setDouble("notificationIntervalHours", 1.0 / 60);  // the shortest: a minute
  ReviewDeckStore::shared().addOrUpdateCard("house", "maison", true, QString("fr"), DetectedDirection::EnglishToTarget);
  const QString cardId = uuidString(ReviewDeckStore::shared().cards()[0].id);
  // The plan's first reminder, brought forward from a minute to a second.
  QList<NotificationRequest> pending;
  // The plan is made some time after the card is added, so the list is fetched until it is
  // complete. The assignment inside the condition keeps the last one for use below.
  ASSERT_TRUE(waitUntil([&] { return (pending = await(center.pendingRequests())).size() == 60; }, kWait));
  auto first = std::find_if(pending.begin(), pending.end(), [](const NotificationRequest& r) {
    return r.identifier.startsWith("glossmere-flashcard-slot-0-");
  });
  // Checked before the iterator is used, as reading end() would be undefined.
  ASSERT_NE(first, pending.end());
  EXPECT_EQ(first->timeInterval, 60.0);
  first->timeInterval = 1;
  // It keeps its identifier, so it replaces the pending reminder instead of adding a second.
  ASSERT_FALSE(await(center.add(*first)).has_value());

  ASSERT_TRUE(waitUntil([&] { return !delivered().isEmpty(); }, kWait));
  // Removes the reminders that are still waiting, so that no other can appear during the rest of
  // the test. The one already delivered stays.
  scheduler.cancelReminders();
  const Notification shown = delivered().first();
  EXPECT_EQ(shown.request.identifier, "glossmere-flashcard-slot-0-" + cardId);
  EXPECT_EQ(shown.request.content.title, "house");
  EXPECT_EQ(shown.request.content.body, "maison");
  // The centre may list the notification before the server has drawn it, and the menu needs it on
  // screen.
  ASSERT_TRUE(waitUntil([] { return displayedCount() >= 1; }, kWait));

  // Written before the menu is opened, since the menu takes its answer from it. Menu lines end in
  // the form "[12,FLASHCARD_KNOW_IT]", so this ending picks the right one without knowing the
  // number, which the server assigns.
  writeRuntimeFile("dunst-menu-choice", ",FLASHCARD_KNOW_IT]");
  ASSERT_EQ(dunst("ContextMenuCall").type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(waitUntil([&] { return !delegate.responses.isEmpty(); }, kWait));

  // The server offered the reminder's two answers and a click.
  const QString menu = readRuntimeFile("dunst-menu-input");
  // The multi-line option lets ^ and $ match at each line, so the whole entry is checked and not
  // just a part of it.
  EXPECT_TRUE(menu.contains(QRegularExpression(R"(^#I know this \(house\) \[\d+,FLASHCARD_KNOW_IT\]$)",
                                               QRegularExpression::MultilineOption)))
      << menu.toStdString();
  EXPECT_TRUE(menu.contains(QRegularExpression(R"(^#Review again \(house\) \[\d+,FLASHCARD_REVIEW_AGAIN\]$)",
                                               QRegularExpression::MultilineOption)))
      << menu.toStdString();
  EXPECT_TRUE(menu.contains(QRegularExpression(R"(\(house\) \[\d+,default\]$)", QRegularExpression::MultilineOption)));

  ASSERT_EQ(delegate.responses.size(), 1);
  const NotificationResponse& response = delegate.responses.first();
  EXPECT_EQ(response.actionIdentifier, "FLASHCARD_KNOW_IT");
  // The card's id travels with the notification and comes back in the response, which is how an
  // answer finds its card.
  EXPECT_EQ(response.notification.request.content.userInfo.value("cardId").toString(), cardId);
  EXPECT_EQ(response.notification.request.content.categoryIdentifier, "FLASHCARD_REMINDER");
  // Answered: off the delivered list and closed on the server.
  for (const Notification& n : delivered()) EXPECT_NE(n.request.identifier, response.notification.request.identifier);
}

TEST_F(ServerTest, ClickIsTheDefaultActionAndClosingAnswersNothing) {
  NotificationRequest request;
  request.identifier = "click-me";
  request.content.title = "Title";
  request.content.body = "Body";
  request.content.defaultSound = true;
  request.timeInterval = 0.05;
  EXPECT_FALSE(await(center.add(request)).has_value());
  ASSERT_TRUE(waitUntil([] { return displayedCount() == 1; }, kWait));
  // The 0 is the position of the notification on screen. It has to be unsigned, because D-Bus
  // checks argument types and a plain 0 would be sent as a signed integer.
  ASSERT_EQ(dunst("NotificationAction", {QVariant::fromValue(0u)}).type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(waitUntil([&] { return !delegate.responses.isEmpty(); }, kWait));
  EXPECT_EQ(delegate.responses.first().actionIdentifier, kNotificationDefaultActionIdentifier);
  EXPECT_EQ(delegate.responses.first().notification.request.identifier, "click-me");
  ASSERT_TRUE(waitUntil([] { return displayedCount() == 0; }, kWait));

  // Closed by the user (or expired): off the delivered list, no response.
  delegate.responses.clear();
  // The same request is used again under a new identifier, so the first response cannot be
  // mistaken for one to this.
  request.identifier = "close-me";
  EXPECT_FALSE(await(center.add(request)).has_value());
  // Both have to be true before closing: the centre must know the notification and the server must
  // show it.
  ASSERT_TRUE(waitUntil([&] { return delivered().size() == 1 && displayedCount() == 1; }, kWait));
  ASSERT_EQ(dunst("NotificationCloseLast").type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(waitUntil([&] { return delivered().isEmpty(); }, kWait));
  // A response that should not come cannot be waited for, so this gives a wrong one time to
  // arrive.
  test::spinFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(delegate.responses.isEmpty());
}

TEST_F(ServerTest, RemovingADeliveredNotificationClosesIt) {
  NotificationRequest request;
  request.timeInterval = 0.05;
  for (const char* id : {"one", "two"}) {
    request.identifier = id;
    request.content.title = id;  // dunst would stack identical ones
    EXPECT_FALSE(await(center.add(request)).has_value());
  }
  // Removing one before both are shown could leave a count of 1 for the wrong reason.
  ASSERT_TRUE(waitUntil([&] { return delivered().size() == 2 && displayedCount() == 2; }, kWait));
  center.removeDeliveredNotifications({"one"});
  // The count shows that the server closed it; the list below shows that the centre forgot the
  // same one.
  ASSERT_TRUE(waitUntil([] { return displayedCount() == 1; }, kWait));
  const QList<Notification> left = delivered();
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left.first().request.identifier, "two");

  // The closed one is in the server's history, sent under the application's name.
  QProcess dunstctl;
  dunstctl.start("dunstctl", {"history"});
  ASSERT_TRUE(dunstctl.waitForFinished(10000));
  // The history is a list within a list under "data", and each field of an entry is an object
  // whose value is again under "data".
  const QJsonArray history = QJsonDocument::fromJson(dunstctl.readAllStandardOutput())["data"][0].toArray();
  const auto one = std::find_if(history.begin(), history.end(),
                                [](const QJsonValue& n) { return n["summary"]["data"].toString() == "one"; });
  ASSERT_NE(one, history.end());
  EXPECT_EQ(QJsonValue(*one)["appname"]["data"].toString(), "Glossmere");
}

// The server keeps a reminder up after Glossmere ends; the next start still takes its answer.
TEST_F(ServerTest, AnAnswerAfterARestartReachesTheNewProcess) {
  // Adding a card makes the scheduler plan reminders. With no current centre they cannot land in
  // the fixture's, which takes no part in this test.
  NotificationCenter::setCurrent(nullptr);
  const QString record = home.path() + "/restart-delivered.json";
  ReviewDeckStore::shared().addOrUpdateCard("house", "maison", true, QString("fr"), DetectedDirection::EnglishToTarget);
  // Kept to show at the end that the answer changed this card and did not create another.
  const QUuid id = ReviewDeckStore::shared().cards()[0].id;
  QString identifier;
  {
    // Each run has its own connection to the bus, as a process has.
    QDBusConnection first = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first-run");
    // Leaving the block destroys this centre, which stands for the end of the first run. Only the
    // record file and the server's notification carry over.
    FreedesktopNotificationCenter earlier(first, record);
    // Even without a record the takeover finishes in its own time, so the test waits for it before
    // using the centre.
    ASSERT_TRUE(waitUntil([&] { return earlier.tookOverEarlierDeliveries(); }, kWait));
    NotificationCenter::setCurrent(&earlier);
    // Registered before a reminder is shown, because the answers it offers come from its category.
    NotificationScheduler::shared().registerNotificationCategories();
    UserDefaults::standard().setDouble("notificationIntervalHours", 1.0 / 60);  // the shortest: a minute
    // The card was added while there was no centre, so the plan has to be made explicitly.
    NotificationScheduler::shared().reschedule();
    // The plan's first reminder, brought forward from a minute to a second.
    QList<NotificationRequest> pending;
    ASSERT_TRUE(waitUntil([&] { return (pending = await(earlier.pendingRequests())).size() == 60; }, kWait));
    auto slot0 = std::find_if(pending.begin(), pending.end(), [](const NotificationRequest& r) {
      return r.identifier.startsWith("glossmere-flashcard-slot-0-");
    });
    ASSERT_NE(slot0, pending.end());
    slot0->timeInterval = 1;
    ASSERT_FALSE(await(earlier.add(*slot0)).has_value());
    ASSERT_TRUE(waitUntil([&] { return !await(earlier.deliveredNotifications()).isEmpty(); }, kWait));
    // The scheduler goes before the centre it plans on. The delivered reminder is not affected and
    // is read on the next line.
    NotificationScheduler::resetShared();
    identifier = await(earlier.deliveredNotifications()).first().request.identifier;
    // The record is what the next run starts from, so it must be on disk before this one ends.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }, kWait));
    NotificationCenter::setCurrent(nullptr);
  }
  // By name, once the centre using it is gone. The server then sees its client leave the bus, and
  // the wait below checks that the reminder stays up all the same.
  QDBusConnection::disconnectFromBus("first-run");
  ASSERT_TRUE(waitUntil([] { return displayedCount() == 1; }, kWait));

  QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second-run");
  // The same record path is the one link to the first run; the connection is a new one with
  // another bus name.
  FreedesktopNotificationCenter later(second, record);
  NotificationCenter::setCurrent(&later);
  AppDelegate appDelegate;
  // The real delegate and not the recording one, so the answer has to go all the way to the card
  // and the usage events.
  later.setDelegate(&appDelegate);
  ASSERT_TRUE(waitUntil([&] { return later.tookOverEarlierDeliveries(); }, kWait));
  const QList<Notification> shown = await(later.deliveredNotifications());
  // This centre has shown nothing itself, so the one entry must come from the record.
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown.first().request.identifier, identifier);
  test::spinFor(std::chrono::milliseconds(300));  // the answer watch is in place

  writeRuntimeFile("dunst-menu-choice", ",FLASHCARD_KNOW_IT]");
  ASSERT_EQ(dunst("ContextMenuCall").type(), QDBusMessage::ReplyMessage);
  // The card is reached through the id stored with the notification, since nothing from the first
  // run is left in the delegate.
  EXPECT_TRUE(waitUntil([&] { return ReviewDeckStore::shared().cards()[0].status == CardStatus::KnowIt; }, kWait));
  EXPECT_EQ(ReviewDeckStore::shared().cards()[0].id, id);
  EXPECT_EQ(UsageEventStore::shared().events().back().type, UsageEventType::Review);
  // Answered: closed, off the list and out of the record.
  EXPECT_TRUE(waitUntil([] { return displayedCount() == 0; }, kWait));
  EXPECT_TRUE(await(later.deliveredNotifications()).isEmpty());
  // With its last notification answered the record is removed, not left as an empty list.
  EXPECT_FALSE(QFile::exists(record));
  // Done here because the later centre is local to the test and is gone by the time TearDown()
  // runs. The order is the same: cancel, let queued work run, then clear the pointer.
  NotificationScheduler::shared().cancelReminders();
  test::spinFor(std::chrono::milliseconds(50));
  NotificationCenter::setCurrent(nullptr);
  QDBusConnection::disconnectFromBus("second-run");
}

// Closed while no Glossmere ran, or shown by a server that has since been replaced: not taken over.
TEST_F(ServerTest, OnlyTheSameServersNotificationsAreTakenOver) {
  const QString record = home.path() + "/stale-delivered.json";
  QFile f(record);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The entry names the server by its unique bus name as well as the notification's number. A bus
  // does not give out a unique name twice, so a different name means a different server, whose
  // number 7 says nothing about this one's.
  f.write(R"([{"serverId":7,"server":":1.999999","identifier":"gone","title":"t","body":"b","userInfo":{}}])");
  // Closing writes the bytes out before the centre reads the file.
  f.close();
  FreedesktopNotificationCenter later(QDBusConnection::sessionBus(), record);
  ASSERT_TRUE(waitUntil([&] { return later.tookOverEarlierDeliveries(); }, kWait));
  EXPECT_TRUE(await(later.deliveredNotifications()).isEmpty());
  // With no entry left to take over, the outdated record is removed too, so the next start does
  // not go through it again.
  EXPECT_FALSE(QFile::exists(record));
}
