/*
 * Checks how successful lookups are counted, stored and turned into celebrations when the count
 * lands on a milestone such as 25 or 100. Tests put a starting count or a list of shown milestones
 * into the standard defaults, build a manager on top of them, feed it lookups, and read back both
 * the callback's results and the stored keys. The order matters: values are stored before the
 * manager is built, as they would be at a restart.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <vector>

#include "TestEnv.h"
#include "platform/core/UserDefaults.h"
#include "review/LookupMilestoneManager.h"

using namespace gm;

namespace {

// Gives a test its own defaults and collects what the manager celebrates. The callback holds a
// pointer to this object, so it must stay in place and outlive its managers, which is why tests
// declare it first. The home is the first member, so it is set up before the rest and torn down
// after it.
struct Counter {
  test::ScopedHome home;
  std::vector<LookupMilestone> celebrated;
  std::unique_ptr<LookupMilestoneManager> make() {
    return std::make_unique<LookupMilestoneManager>(
        &UserDefaults::standard(), [this](const LookupMilestone& m) { celebrated.push_back(m); });
  }
  static void lookups(LookupMilestoneManager& m, int n) {
    for (int i = 0; i < n; ++i) m.recordSuccessfulLookup("cat", "кот", "ru", DetectedDirection::EnglishToTarget);
  }
};

}  // namespace

TEST(LookupMilestones, TwentyFifthLookupCelebratesOnceAndIsStored) {
  Counter c;
  auto m = c.make();
  Counter::lookups(*m, 24);
  EXPECT_TRUE(c.celebrated.empty());
  // The 25th lookup differs from the 24 before it in every field, so the celebration must carry
  // the lookup that reached the milestone and not an earlier one.
  m->recordSuccessfulLookup("Cats", "кошки", "ru", DetectedDirection::TargetToEnglish);
  ASSERT_EQ(c.celebrated.size(), 1u);
  EXPECT_EQ(c.celebrated[0], (LookupMilestone{25, "Cats", "кошки", "ru", DetectedDirection::TargetToEnglish}));
  Counter::lookups(*m, 1);
  EXPECT_EQ(c.celebrated.size(), 1u);
  EXPECT_EQ(UserDefaults::standard().integerListForKey(LookupMilestoneManager::kShownKey), (QList<qint64>{25}));
  // The count goes on past the milestone, here to 26, while the shown list keeps its single entry.
  EXPECT_EQ(UserDefaults::standard().integerForKey(LookupMilestoneManager::kCountKey), 26);
}

TEST(LookupMilestones, EveryLookupWritesAndAnnouncesTheCount) {
  Counter c;
  UserDefaults::standard().setInteger(LookupMilestoneManager::kCountKey, 7);
  auto m = c.make();
  EXPECT_EQ(m->successfulLookupCount(), 7);
  QSignalSpy spy(m.get(), &LookupMilestoneManager::successfulLookupCountChanged);
  Counter::lookups(*m, 2);
  ASSERT_EQ(spy.count(), 2);
  // Two lookups on top of the stored 7 make the second signal carry 9.
  EXPECT_EQ(spy.at(1).at(0).toLongLong(), 9);
  // A fresh counter (a restart) starts from the stored value.
  UserDefaults::resetStandard();
  EXPECT_EQ(c.make()->successfulLookupCount(), 9);
}

TEST(LookupMilestones, AlreadyShownMilestonesAreNotCelebratedAgain) {
  Counter c;
  UserDefaults::standard().setIntegerList(LookupMilestoneManager::kShownKey, {25, 100});
  auto m = c.make();  // count absent: starts at 0
  // Passes 25 and 100 in silence because both are listed as shown, and stops one short of 250.
  Counter::lookups(*m, 249);
  EXPECT_TRUE(c.celebrated.empty());
  Counter::lookups(*m, 1);
  ASSERT_EQ(c.celebrated.size(), 1u);
  EXPECT_EQ(c.celebrated[0].count, 250);
  EXPECT_EQ(UserDefaults::standard().integerListForKey(LookupMilestoneManager::kShownKey),
            (QList<qint64>{25, 100, 250}));
}

TEST(LookupMilestones, UnreadableShownListCountsAsEmpty) {
  // One element that is not a whole number spoils the entire list. Both lists contain a valid 25,
  // so code that kept the good elements would suppress the celebration expected here.
  const QVariantList unreadable[] = {{25, QStringLiteral("x")}, {25, 2.5}};
  for (const QVariantList& shown : unreadable) {
    Counter c;
    UserDefaults::standard().setInteger(LookupMilestoneManager::kCountKey, 24);
    UserDefaults::standard().setValue(LookupMilestoneManager::kShownKey, shown);
    auto m = c.make();
    Counter::lookups(*m, 1);
    ASSERT_EQ(c.celebrated.size(), 1u);
    // The unreadable value is replaced by a proper list holding just the new milestone.
    EXPECT_EQ(UserDefaults::standard().integerListForKey(LookupMilestoneManager::kShownKey), (QList<qint64>{25}));
  }
  Counter c;  // not an array at all
  UserDefaults::standard().setInteger(LookupMilestoneManager::kCountKey, 99);
  // The string names 100, but it is not parsed as a list, so going from 99 to 100 still
  // celebrates.
  UserDefaults::standard().setString(LookupMilestoneManager::kShownKey, "25,100");
  auto m = c.make();
  Counter::lookups(*m, 1);
  EXPECT_EQ(c.celebrated.size(), 1u);
}

TEST(LookupMilestones, CountJumpingPastAMilestoneNeverCelebratesIt) {
  Counter c;
  // Starts past 25 with nothing recorded as shown. The 69 lookups lead to 99 without catching up
  // on 25, and the next one reaches 100.
  UserDefaults::standard().setInteger(LookupMilestoneManager::kCountKey, 30);
  auto m = c.make();
  Counter::lookups(*m, 69);
  EXPECT_TRUE(c.celebrated.empty());
  Counter::lookups(*m, 1);
  ASSERT_EQ(c.celebrated.size(), 1u);
  EXPECT_EQ(c.celebrated[0].count, 100);
}

TEST(LookupMilestones, NextMilestone) {
  // The next milestone is strictly greater than the count, so 25 gives 100 and not 25. From 5000
  // on there is none.
  const std::pair<qint64, std::optional<qint64>> cases[] = {
      {0, 25}, {24, 25}, {25, 100}, {999, 1000}, {4999, 5000}, {5000, std::nullopt}, {12000, std::nullopt}};
  for (const auto& [count, next] : cases) {
    // A new counter for each case keeps the count of one from reaching the next.
    Counter c;
    UserDefaults::standard().setInteger(LookupMilestoneManager::kCountKey, count);
    EXPECT_EQ(c.make()->nextMilestone(), next) << count;
  }
}

TEST(LookupMilestones, NothingAfterTheLastMilestone) {
  Counter c;
  UserDefaults::standard().setInteger(LookupMilestoneManager::kCountKey, 4999);
  auto m = c.make();
  Counter::lookups(*m, 1);
  ASSERT_EQ(c.celebrated.size(), 1u);
  EXPECT_EQ(c.celebrated[0].count, 5000);
  EXPECT_EQ(m->nextMilestone(), std::nullopt);
  // Going from 9999 to 10000 reaches a round number beyond the last milestone, and the list of
  // celebrations must stay at one entry.
  UserDefaults::standard().setInteger(LookupMilestoneManager::kCountKey, 9999);
  auto later = c.make();
  Counter::lookups(*later, 1);
  EXPECT_EQ(c.celebrated.size(), 1u);
}

TEST(LookupMilestones, SharedCounterFollowsTheStandardDefaults) {
  test::ScopedHome home;
  auto& shared = LookupMilestoneManager::shared();
  EXPECT_EQ(&shared, &LookupMilestoneManager::shared());
  // The shared manager lives as long as the process and may have counted before this test, so the
  // check is relative to its current value.
  const qint64 before = shared.successfulLookupCount();
  shared.recordSuccessfulLookup("cat", "chat", "fr", DetectedDirection::EnglishToTarget);
  EXPECT_EQ(UserDefaults::standard().integerForKey(LookupMilestoneManager::kCountKey), before + 1);
}
