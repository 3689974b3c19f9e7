/*
 * Checks when the manager publishes a change of trust and what it asks of the platform, using a
 * fake whose answers the test sets and whose calls are counted. Changes arrive by two routes, the
 * repeated poll through readTrusted and the prompt started by requestAccess().
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "TestEnv.h"
#include "lookup/AccessibilityPermissionManager.h"

namespace gm {
namespace {

using namespace std::chrono_literals;

struct FakePlatform {
  bool trusted = false;
  int reads = 0, prompts = 0, activations = 0;
  QList<QUrl> opened;

  // The lambdas keep a bare pointer to this object, so it must outlive the manager; each test
  // declares the fake first so that it is destroyed last.
  AccessibilityPermissionManager::Platform platform() {
    AccessibilityPermissionManager::Platform p;
    p.isTrustedNow = [this] { return trusted; };
    p.readTrusted = [this]() -> QCoro::Task<bool> {
      ++reads;
      co_return trusted;
    };
    p.prompt = [this]() -> QCoro::Task<bool> {
      ++prompts;
      // Set together with the answer, so that a later poll agrees with the prompt instead of
      // publishing a change back to false.
      trusted = true;
      co_return true;
    };
    p.activateApplication = [this] { ++activations; };
    p.openUrl = [this](const QUrl& url) {
      opened.append(url);
      return true;
    };
    return p;
  }
};

TEST(AccessibilityPermissionManager, PublishesOnlyChangesFromThePoll) {
  FakePlatform fake;
  AccessibilityPermissionManager manager(fake.platform());
  EXPECT_FALSE(manager.isTrusted());
  QSignalSpy changes(&manager, &AccessibilityPermissionManager::isTrustedChanged);

  test::spinFor(1700ms);  // a poll that reads the same value
  EXPECT_GE(fake.reads, 1);
  EXPECT_EQ(changes.size(), 0);

  fake.trusted = true;
  ASSERT_TRUE(test::waitUntil([&] { return manager.isTrusted(); }, 3s));
  // Leaves time for another poll of the same true value, which must not add a second signal.
  test::spinFor(1600ms);
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes.at(0).at(0).toBool(), true);
}

TEST(AccessibilityPermissionManager, RequestActivatesAndPromptsEvenWhenTrusted) {
  FakePlatform fake;
  AccessibilityPermissionManager manager(fake.platform());
  QSignalSpy changes(&manager, &AccessibilityPermissionManager::isTrustedChanged);
  manager.requestAccess();
  EXPECT_TRUE(test::waitUntil([&] { return manager.isTrusted(); }, 1s));
  EXPECT_EQ(changes.size(), 1);

  manager.requestAccess();
  // The state is already true, so there is no change to wait for; this gives the second request
  // time to run before the counts are checked.
  test::spinFor(50ms);
  EXPECT_EQ(fake.activations, 2);
  EXPECT_EQ(fake.prompts, 2);
  EXPECT_EQ(changes.size(), 1);
}

TEST(AccessibilityPermissionManager, OpensTheAccessibilityPane) {
  FakePlatform fake;
  AccessibilityPermissionManager manager(fake.platform());
  manager.openSystemSettings();
  ASSERT_EQ(fake.opened.size(), 1);
  EXPECT_EQ(fake.opened.first().toString(),
            "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
}

}  // namespace
}  // namespace gm
