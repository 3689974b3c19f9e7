/*
 * Drives the permission manager with a scripted answer and checks that isGrantedChanged fires once
 * per real change, whether the poll or refreshGrantedState() finds it. The last test reads the
 * shared instance instead.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <chrono>

#include "TestEnv.h"
#include "lookup/ScreenRecordingPermissionManager.h"

namespace gm {
namespace {

using namespace std::chrono_literals;

// The manager with the session's answer under the test's control.
class ScriptedPermissionManager : public ScreenRecordingPermissionManager {
 public:
  // start() is called in this body because by then answer is set and virtual calls to readGrant()
  // reach the override below; from the base constructor they would not.
  explicit ScriptedPermissionManager(bool initial) : answer(initial) { start(); }
  bool answer;
  mutable int reads = 0;

 protected:
  bool readGrant() const override {
    ++reads;
    return answer;
  }
};

TEST(ScreenRecordingPermission, PollPublishesOnlyChanges) {
  ScriptedPermissionManager m(false);
  EXPECT_FALSE(m.isGranted());
  QSignalSpy spy(&m, &ScreenRecordingPermissionManager::isGrantedChanged);
  m.answer = true;
  ASSERT_TRUE(test::waitUntil([&] { return m.isGranted(); }, 2500ms));
  // Further polls read the same value and publish nothing.
  const int readsAfterGrant = m.reads;
  // Long enough for at least one more poll, which the next check confirms; without a further read,
  // a signal count of one would prove nothing about repeated values.
  test::spinFor(1700ms);
  EXPECT_GT(m.reads, readsAfterGrant);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toBool(), true);
}

TEST(ScreenRecordingPermission, RefreshStoresOnlyADifferentValue) {
  ScriptedPermissionManager m(true);
  QSignalSpy spy(&m, &ScreenRecordingPermissionManager::isGrantedChanged);
  m.refreshGrantedState();
  EXPECT_EQ(spy.count(), 0);
  m.answer = false;
  m.refreshGrantedState();
  m.refreshGrantedState();
  EXPECT_EQ(spy.count(), 1);
  EXPECT_FALSE(m.isGranted());
}

TEST(ScreenRecordingPermission, X11SessionIsGranted) {
  // The tests run on the X11 platform plugin.
  EXPECT_TRUE(ScreenRecordingPermissionManager::shared().isGranted());
  EXPECT_EQ(&ScreenRecordingPermissionManager::shared(), &ScreenRecordingPermissionManager::shared());
}

}  // namespace
}  // namespace gm
