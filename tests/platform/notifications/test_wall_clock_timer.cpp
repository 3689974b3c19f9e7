#include <QSignalSpy>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "platform/notifications/WallClockTimer.h"

using namespace gm;

TEST(WallClockTimer, LongWaitIsCheckedInShortStepsAndFiresOnceWhenDue) {
  test::FixedClock clock(1000);
  WallClockTimer timer;
  QSignalSpy fired(&timer, &WallClockTimer::timeout);
  const double sixtyDays = 60 * 86400.0;  // past what one Qt timer can hold
  timer.start(1000 + sixtyDays, 300);
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(timer.armedWaitMilliseconds(), WallClockTimer::kMaxWaitMilliseconds);

  // A suspend of almost the whole wait: the next look at the clock re-arms for the rest.
  clock.advance(sixtyDays - 2);
  timer.recheck();
  EXPECT_EQ(fired.count(), 0);
  EXPECT_EQ(timer.armedWaitMilliseconds(), 2000);

  clock.advance(5);
  timer.recheck();
  EXPECT_EQ(fired.count(), 1);
  EXPECT_FALSE(timer.isActive());
  timer.recheck();
  EXPECT_EQ(fired.count(), 1);
}

TEST(WallClockTimer, FiresOnTheEventLoopAndStopCancels) {
  WallClockTimer timer;
  QSignalSpy fired(&timer, &WallClockTimer::timeout);
  const Date due = dateNow() + 0.05;
  timer.start(due);
  ASSERT_TRUE(test::waitUntil([&] { return fired.count() == 1; }, std::chrono::milliseconds(2000)));
  EXPECT_GE(dateNow(), due);

  timer.startAfter(0.05);
  timer.stop();
  test::spinFor(std::chrono::milliseconds(150));
  EXPECT_EQ(fired.count(), 1);

  timer.startAfter(-5);  // already due
  EXPECT_EQ(fired.count(), 2);
}
