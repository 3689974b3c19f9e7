#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTest>
#include <gtest/gtest.h>

#include "app/views/SharedViews.h"
#include "lookup/AccessibilityPermissionManager.h"
#include "setup/PermissionViews.h"
#include "TestEnv.h"

using namespace gm;

namespace {

void setBusEnabled(bool enabled) {
  QDBusInterface props(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
  props.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
             QVariant::fromValue(QDBusVariant(enabled)));
}

bool busEnabled() {
  QDBusInterface props(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
  QDBusReply<QDBusVariant> reply =
      props.call(QStringLiteral("Get"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"));
  return reply.isValid() && reply.value().variant().toBool();
}

}  // namespace

TEST(AccessibilityPermissionViewLive, TheRequestTurnsTheBusOnAndTheBadgeTurnsGreen) {
  setBusEnabled(false);
  ASSERT_TRUE(test::waitUntil([] { return !busEnabled(); }));

  AccessibilityPermissionManager manager(AccessibilityPermissionManager::Platform::live());
  AccessibilityPermissionView view(manager);
  view.show();
  ASSERT_TRUE(test::waitUntil([&] { return !view.granted(); }));
  EXPECT_EQ(view.badge()->shownText(), "Accessibility access not granted yet");

  QAbstractButton* request = nullptr;
  for (auto* b : view.findChildren<QAbstractButton*>()) {
    if (b->text() == "Request Accessibility Access") request = b;
  }
  ASSERT_NE(request, nullptr);
  QTest::mouseClick(request, Qt::LeftButton);
  // Within the poll interval (1.5 s) and a margin.
  const bool turnedGreen = test::waitUntil([&] { return view.granted(); }, std::chrono::milliseconds(3500));
  const bool enabled = busEnabled();
  setBusEnabled(true);
  ASSERT_TRUE(turnedGreen);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(view.badge()->shownText(), "Accessibility access granted");
  EXPECT_EQ(view.requestItems(), nullptr);
}

TEST(AccessibilityPermissionViewLive, TurningTheBusOnElsewhereUpdatesTheOpenViewWithoutAClick) {
  setBusEnabled(false);
  ASSERT_TRUE(test::waitUntil([] { return !busEnabled(); }));
  AccessibilityPermissionManager manager(AccessibilityPermissionManager::Platform::live());
  AccessibilityPermissionView view(manager);
  view.show();
  ASSERT_TRUE(test::waitUntil([&] { return !view.granted(); }));
  setBusEnabled(true);
  EXPECT_TRUE(test::waitUntil([&] { return view.granted(); }, std::chrono::milliseconds(3500)));
}
