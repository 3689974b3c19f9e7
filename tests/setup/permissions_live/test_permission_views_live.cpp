/*
 * Checks the accessibility permission view against the real session bus instead of a fake. The
 * helpers write and read the IsEnabled property of org.a11y.Status over D-Bus, and the tests wait
 * for the view to follow it. Each test starts from a fixture that turns the property off,
 * refreshes the manager and only then shows the view. The tests need a session bus on which
 * org.a11y.Bus answers.
 */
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

QDBusInterface& busProperties() {
  static QDBusInterface props(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                              QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
  return props;
}

void setBusEnabled(bool enabled) {
  busProperties().call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                       QVariant::fromValue(QDBusVariant(enabled)));
}

bool busEnabled() {
  QDBusReply<QDBusVariant> reply =
      busProperties().call(QStringLiteral("Get"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"));
  // An error reply counts as off. Validity is tested first because a failed reply carries no
  // usable value.
  return reply.isValid() && reply.value().variant().toBool();
}

// The bus switched off, and a view of it on screen showing the missing grant.
struct ViewWithTheBusOff {
  ViewWithTheBusOff() : manager(AccessibilityPermissionManager::Platform::live()), view(manager) {
    setBusEnabled(false);
    EXPECT_TRUE(test::waitUntil([] { return !busEnabled(); }));
    // Comes after the wait, so the manager does not read the old state while the property is still
    // on.
    manager.refreshTrustedState();
    view.show();
  }
  // Runs also when a failed ASSERT leaves the test early, so the property ends up on either way.
  ~ViewWithTheBusOff() { setBusEnabled(true); }
  // Declared before the view, which is built on it; members go in reverse order, so the view is
  // destroyed first.
  AccessibilityPermissionManager manager;
  AccessibilityPermissionView view;
};

}  // namespace

TEST(AccessibilityPermissionViewLive, TheRequestTurnsTheBusOnAndTheBadgeTurnsGreen) {
  ViewWithTheBusOff off;
  AccessibilityPermissionView& view = off.view;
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
  ASSERT_TRUE(turnedGreen);
  EXPECT_TRUE(busEnabled());
  EXPECT_EQ(view.badge()->shownText(), "Accessibility access granted");
  EXPECT_EQ(view.requestItems(), nullptr);
}

TEST(AccessibilityPermissionViewLive, TurningTheBusOnElsewhereUpdatesTheOpenViewWithoutAClick) {
  ViewWithTheBusOff off;
  AccessibilityPermissionView& view = off.view;
  ASSERT_TRUE(test::waitUntil([&] { return !view.granted(); }));
  setBusEnabled(true);
  EXPECT_TRUE(test::waitUntil([&] { return view.granted(); }, std::chrono::milliseconds(3500)));
}
