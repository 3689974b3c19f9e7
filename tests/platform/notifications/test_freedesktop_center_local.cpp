// The centre's own bookkeeping, on a connection that reaches no bus.
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "platform/notifications/FreedesktopNotificationCenter.h"

using namespace gm;

namespace {
// The title can differ while the identifier stays the same, which is how the tests tell a
// replacement from the request it replaced.
NotificationRequest request(const QString& id, double interval, const QString& title = "t") {
  NotificationRequest r;
  r.identifier = id;
  r.content.title = title;
  r.timeInterval = interval;
  return r;
}

// Turns a task into a plain value by waiting until its callback has run. If that takes too long
// the test is marked as failed and a default T comes back, because an ASSERT cannot be used in a
// function that returns a value.
template <typename T>
T await(QCoro::Task<T>&& task) {
  std::optional<T> result;
  task.then([&](T value) { result = std::move(value); });
  EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
  return result.value_or(T{});
}

QStringList identifiers(const QList<NotificationRequest>& list) {
  QStringList ids;
  for (const auto& r : list) ids.append(r.identifier);
  return ids;
}
}  // namespace

TEST(FreedesktopNotificationCenter, PendingRequestsAreKeptReplacedAndRemoved) {
  FreedesktopNotificationCenter center(QDBusConnection(QStringLiteral("no-bus")));
  EXPECT_FALSE(await(center.add(request("a", 3600))).has_value());
  // Sixty days are 5,184,000 seconds, or 5,184,000,000 ms. That is more than a 32-bit int can
  // hold, so a long delay must not be cut down to one.
  EXPECT_FALSE(await(center.add(request("b", 60 * 86400.0))).has_value());
  EXPECT_FALSE(await(center.add(request("a", 7200, "again"))).has_value());
  auto pending = await(center.pendingRequests());
  // Adding "a" again replaces the earlier one and puts it at the end, hence "b" first.
  EXPECT_EQ(identifiers(pending), (QStringList{"b", "a"}));
  EXPECT_EQ(pending[1].content.title, "again");

  // An identifier that is not pending is passed over and does not keep "b" from being removed.
  center.removePendingRequests({"b", "unknown"});
  EXPECT_EQ(identifiers(await(center.pendingRequests())), QStringList{"a"});

  // A delay has to be finite and above zero. Each of these is refused with a message to show, and
  // the list checked afterwards is unchanged.
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    const auto error = await(center.add(request("bad", bad)));
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->localizedDescription.isEmpty());
  }
  EXPECT_EQ(identifiers(await(center.pendingRequests())), QStringList{"a"});
}

TEST(FreedesktopNotificationCenter, WithoutAServerNothingIsAuthorised) {
  FreedesktopNotificationCenter center(QDBusConnection(QStringLiteral("no-bus")));
  EXPECT_EQ(await(center.notificationSettings()).authorizationStatus, AuthorizationStatus::Denied);
  const AuthorizationResult result = await(center.requestAuthorization(AuthorizationOption::Alert | AuthorizationOption::Sound));
  EXPECT_FALSE(result.granted);
  EXPECT_TRUE(result.error.has_value());
}

TEST(FreedesktopNotificationCenter, NotifyArguments) {
  FreedesktopNotificationCenter center(QDBusConnection(QStringLiteral("no-bus")));
  center.setCategories({{"REMINDER", {{"KNOW", "I know this"}, {"AGAIN", "Review again"}}}, {"OTHER", {{"X", "x"}}}});
  NotificationContent content;
  content.categoryIdentifier = "REMINDER";
  // Identifiers and labels alternate in one flat list, as the notification protocol wants it. The
  // default action, a click on the notification itself, comes last with an empty label.
  EXPECT_EQ(center.actionList(content), (QStringList{"KNOW", "I know this", "AGAIN", "Review again", "default", ""}));
  content.categoryIdentifier = "UNKNOWN";
  // Without a known category the click is still offered.
  EXPECT_EQ(center.actionList(content), (QStringList{"default", ""}));

  struct Case {
    QStringList capabilities;
    QString body, shown;
  };
  const Case cases[] = {
      {{"actions", "body", "body-markup"}, "<b>rock</b> & roll", "&lt;b&gt;rock&lt;/b&gt; &amp; roll"},
      {{"actions", "body"}, "<b>rock</b> & roll", "<b>rock</b> & roll"},
  };
  // Escaping depends on the server. One that reads markup would take <b> for formatting, while one
  // that does not would show the escaped signs literally.
  for (const Case& c : cases) EXPECT_EQ(FreedesktopNotificationCenter::bodyText(c.body, c.capabilities), c.shown);
}
