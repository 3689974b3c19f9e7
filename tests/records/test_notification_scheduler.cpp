/*
 * Tests NotificationScheduler together with the real card store and a fake notification centre
 * that records requests. A change to the deck makes the scheduler plan 60 reminders: it asks the
 * centre what is pending, removes its own old reminders, then adds the new ones. These steps
 * finish later on the event loop, so tests wait until the centre is idle before they look. Each
 * plan or cancellation raises a generation number, by which an older plan notices that it has been
 * overtaken. A renewal timer starts the next plan after half of the 60 slots.
 */
#include <gtest/gtest.h>

#include "StoreTestEnv.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"

using namespace gm;
using test::StoreTestEnv;
using test::waitUntil;

namespace {
// Builds a card without the store, so planning can be tested with chosen dates and states. By
// default it is new and has not been shown.
ReviewCard card(int n, std::optional<Date> lastShown = std::nullopt, CardStatus status = CardStatus::New) {
  ReviewCard c;
  c.id = newUuid();
  c.sourceText = QString("word%1").arg(n);
  c.translation = QString("t%1").arg(n);
  c.status = status;
  c.lastShownDate = lastShown;
  return c;
}

std::vector<QString> texts(const std::vector<ReviewCard>& cards) {
  std::vector<QString> out;
  for (const auto& c : cards) out.push_back(c.sourceText);
  return out;
}

// Fetched anew at each call, because every StoreTestEnv resets the shared scheduler and a kept
// reference would not survive that.
NotificationScheduler& scheduler() { return NotificationScheduler::shared(); }

// A request placed in the centre directly, to see whether the scheduler leaves it alone or clears
// it away.
NotificationRequest otherRequest(const QString& id) {
  NotificationRequest r;
  r.identifier = id;
  r.timeInterval = 10;
  return r;
}

// The words differ, so each call adds a card of its own. Adding through the store also makes the
// scheduler plan, which most tests rely on to get their reminders.
void addCards(int count) {
  for (int i = 0; i < count; ++i) {
    ReviewDeckStore::shared().addOrUpdateCard(QString("word%1").arg(i), "t", true, QString("fr"),
                                              DetectedDirection::EnglishToTarget);
  }
}
}  // namespace

TEST(NotificationScheduler, PlannedCards) {
  // One candidate fills all 60 slots.
  auto plan = NotificationScheduler::plannedCards({card(0)});
  ASSERT_EQ(plan.size(), 60u);
  for (const auto& c : plan) EXPECT_EQ(c.sourceText, "word0");

  // 100 cards, 30 never shown: those first in deck order, then the 30 shown longest ago.
  std::vector<ReviewCard> deck;
  // In each ten, the first three cards have not been shown. The others get the date 10000 - i, so
  // a higher index means shown longer ago: card 99 has 9901 and is the oldest.
  for (int i = 0; i < 100; ++i) deck.push_back(i % 10 < 3 ? card(i) : card(i, 10000.0 - i));
  plan = NotificationScheduler::plannedCards(deck);
  std::vector<QString> expected;
  for (int i = 0; i < 100; ++i) {
    if (i % 10 < 3) expected.push_back(QString("word%1").arg(i));
  }
  // Walks back from the oldest date and fills the 30 slots that are left: seven cards from each of
  // the top four tens make 28, then 59 and 58.
  for (int i = 99; expected.size() < 60; --i) {
    if (i % 10 >= 3) expected.push_back(QString("word%1").arg(i));
  }
  EXPECT_EQ(texts(plan), expected);

  // Seven candidates (known cards and shown-date ties in deck order): 0-6, 0-6, ... ending 0-3.
  deck = {card(0), card(90, std::nullopt, CardStatus::KnowIt), card(1), card(2, 5.0), card(3, 5.0), card(4, 6.0),
          card(5, 7.0), card(6, 8.0)};
  plan = NotificationScheduler::plannedCards(deck);
  ASSERT_EQ(plan.size(), 60u);
  const QString order[] = {"word0", "word1", "word2", "word3", "word4", "word5", "word6"};
  for (size_t k = 0; k < 60; ++k) EXPECT_EQ(plan[k].sourceText, order[k % 7]) << "slot " << k;
  // Eight full rounds take 56 slots and the last four go to word0 to word3; slot 59 is 59 % 7 = 3.
  // The known card word90 gets none, although it has not been shown either.
  EXPECT_EQ(plan[59].sourceText, "word3");

  EXPECT_TRUE(NotificationScheduler::plannedCards({card(0, 1.0, CardStatus::KnowIt)}).empty());
  EXPECT_TRUE(NotificationScheduler::plannedCards({}).empty());
}

TEST(NotificationScheduler, ReminderInterval) {
  StoreTestEnv env;
  struct Case {
    QVariant hours;
    double seconds;
  };
  // Hours become seconds: 0.25 gives 900 and 0.02 gives 72. A positive value under a minute is
  // raised to 60, while zero, negative and non-numeric values give the default of 14400. 1e308 is
  // finite, but times 3600 it overflows to infinity and gets the default too.
  const Case cases[] = {{QVariant(), 14400}, {0.25, 900},  {24, 86400},      {0, 14400},      {-2, 14400},
                        {"x", 14400},       {1e-9, 60},   {1.0 / 60, 60},   {0.02, 72},      {1e308, 14400},
                        {"inf", 14400},     {"nan", 14400}, {"-inf", 14400}};
  for (const Case& c : cases) {
    // An invalid variant stands for no stored value. The key has to be removed, or it would keep
    // the value of an earlier case.
    if (c.hours.isValid()) {
      UserDefaults::standard().setValue("notificationIntervalHours", c.hours);
    } else {
      UserDefaults::standard().removeObject("notificationIntervalHours");
    }
    EXPECT_EQ(NotificationScheduler::reminderInterval(), c.seconds) << c.hours.toString().toStdString();
  }
}

TEST(NotificationScheduler, AnUnusableIntervalIsLoggedOncePerStoredValue) {
  StoreTestEnv env;
  test::LogCapture log;
  UserDefaults::standard().setDouble("notificationIntervalHours", 1e-9);
  // The interval is read over and over, so the message is tied to the stored value: three reads
  // give one line, a different bad value gives one more, and the valid 4 gives none.
  for (int i = 0; i < 3; ++i) NotificationScheduler::reminderInterval();
  UserDefaults::standard().setString("notificationIntervalHours", "inf");
  for (int i = 0; i < 3; ++i) NotificationScheduler::reminderInterval();
  UserDefaults::standard().setDouble("notificationIntervalHours", 4);
  NotificationScheduler::reminderInterval();
  EXPECT_EQ(log.logLines(),
            (QStringList{"[NotificationScheduler] The stored notificationIntervalHours 1e-09 is under one minute; "
                         "reminders are planned one minute apart",
                         "[NotificationScheduler] The stored notificationIntervalHours inf is not a finite number of "
                         "seconds; reminders use the default of 4 hours"}));
}

TEST(NotificationScheduler, TinyIntervalPlansAMinuteApartAndRenewsAfterHalfAnHour) {
  StoreTestEnv env;
  test::FixedClock clock(1000);
  UserDefaults::standard().setDouble("notificationIntervalHours", 1e-9);
  addCards(1);
  ASSERT_TRUE(waitUntil([&] { return env.center.pending.size() == 60 && env.center.idle(); }));
  // Slot 0 comes after one interval and slot 59 after sixty, so the last reminder is due at 60 ×
  // 60 = 3600 seconds. The renewal after 30 intervals falls in the middle, while half of the
  // reminders are still to come.
  EXPECT_EQ(env.center.pending[0].timeInterval, 60.0);
  EXPECT_EQ(env.center.pending[59].timeInterval, 3600.0);
  ASSERT_NE(scheduler().renewalTimer(), nullptr);
  EXPECT_EQ(scheduler().renewalTimer()->dueDate(), 1000 + 1800.0);
  // No re-plan meanwhile, however long the loop runs.
  const qint64 generation = scheduler().scheduleGeneration();
  // Lets the event loop run for a while. The test clock stands still, so the renewal is not due
  // and a changed generation would mean a plan that starts itself again.
  test::spinFor(std::chrono::milliseconds(300));
  EXPECT_EQ(scheduler().scheduleGeneration(), generation);
}

TEST(NotificationScheduler, OneCardGivesSixtyRemindersOneIntervalApart) {
  StoreTestEnv env;
  test::FixedClock clock(1000);
  UserDefaults::standard().setDouble("notificationIntervalHours", 0.25);
  ReviewDeckStore::shared().addOrUpdateCard("house", "maison", true, QString("fr"), DetectedDirection::EnglishToTarget);
  ASSERT_TRUE(waitUntil([&] { return env.center.pending.size() == 60 && env.center.idle(); }));
  const ReviewCard& c = ReviewDeckStore::shared().cards()[0];
  for (int i = 0; i < 60; ++i) {
    const NotificationRequest& r = env.center.pending[i];
    // The identifier holds both the slot and the card, so one card can fill many slots without two
    // requests sharing a name.
    EXPECT_EQ(r.identifier, QString("glossmere-flashcard-slot-%1-%2").arg(i).arg(uuidString(c.id)));
    EXPECT_EQ(r.timeInterval, 900.0 * (i + 1));
    EXPECT_EQ(r.content.title, "house");
    EXPECT_EQ(r.content.body, "maison");
    EXPECT_TRUE(r.content.defaultSound);
    EXPECT_EQ(r.content.categoryIdentifier, "FLASHCARD_REMINDER");
    // The card's id also travels in the request's data, which is what removal by card goes by.
    EXPECT_EQ(r.content.userInfo, (QVariantMap{{"cardId", uuidString(c.id)}}));
  }
  const WallClockTimer* timer = scheduler().renewalTimer();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  // 30 intervals of 900 seconds make 27000.
  EXPECT_EQ(timer->dueDate(), 1000 + 27000.0);
  // Five percent of 27000 would be 1350 seconds, so the upper bound of 300 applies.
  EXPECT_EQ(timer->tolerance(), 300.0);
}

TEST(NotificationScheduler, ShortRenewalHasFivePercentTolerance) {
  StoreTestEnv env;
  UserDefaults::standard().setDouble("notificationIntervalHours", 0.02);  // 72 s: renewal after 2160 s
  addCards(1);
  // The timer is already set when the card has been added; only the exchange with the centre takes
  // longer, so there is nothing to wait for.
  ASSERT_NE(scheduler().renewalTimer(), nullptr);
  // Five percent of 2160 seconds is 108, which stays under the bound of 300.
  EXPECT_DOUBLE_EQ(scheduler().renewalTimer()->tolerance(), 108.0);
}

TEST(NotificationScheduler, ReplanReplacesBothIdentifierFormsOnly) {
  StoreTestEnv env;
  // The scheduler's own requests have either a bare card UUID or a slot after the prefix. The
  // survivors each miss that narrowly: text that is no UUID, a UUID one character short, an
  // unrelated name, and the slot form in capitals.
  const QString legacy = "glossmere-flashcard-" + uuidString(newUuid());
  const QStringList survivors = {"glossmere-flashcard-not-a-uuid", "glossmere-flashcard-" + uuidString(newUuid()).toLower().left(35),
                                 "someone-else", "GLOSSMERE-FLASHCARD-SLOT-1"};
  // Added before the first card, so the plan's query for pending requests finds them.
  env.center.pending.append(otherRequest(legacy));
  env.center.pending.append(otherRequest("glossmere-flashcard-slot-7-whatever"));
  for (const QString& id : survivors) env.center.pending.append(otherRequest(id));
  addCards(3);
  ASSERT_TRUE(waitUntil([&] { return env.center.idle(); }));
  QStringList ids;
  for (const auto& r : env.center.pending) ids.append(r.identifier);
  for (const QString& id : survivors) EXPECT_TRUE(ids.contains(id)) << id.toStdString();
  EXPECT_FALSE(ids.contains(legacy));
  EXPECT_FALSE(ids.contains("glossmere-flashcard-slot-7-whatever"));
  // 60 new reminders and the four survivors.
  EXPECT_EQ(ids.size(), 60 + survivors.size());
}

TEST(NotificationScheduler, AllCardsKnownCancels) {
  StoreTestEnv env;
  addCards(2);
  ASSERT_TRUE(waitUntil([&] { return env.center.idle(); }));
  // A reminder in the older form, without a slot, has to go as well when the reminders are
  // cancelled.
  env.center.pending.append(otherRequest("glossmere-flashcard-" + uuidString(newUuid())));
  env.center.pending.append(otherRequest("someone-else"));
  // Cancelling clears what is still to come, not what the user has already been shown, so this one
  // must stay.
  env.center.delivered.append(Notification{1, env.center.pending.first()});
  // Loops over a copy, since setStatus changes the store's own list while the loop runs.
  for (const ReviewCard& c : std::vector<ReviewCard>(ReviewDeckStore::shared().cards())) {
    ReviewDeckStore::shared().setStatus(CardStatus::KnowIt, c.id);
  }
  // With no card left to show there is nothing to renew, and the timer is gone before the centre
  // has answered.
  EXPECT_EQ(scheduler().renewalTimer(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return env.center.idle(); }));
  ASSERT_EQ(env.center.pending.size(), 1);
  EXPECT_EQ(env.center.pending[0].identifier, "someone-else");
  EXPECT_EQ(env.center.delivered.size(), 1);
  EXPECT_TRUE(env.center.deliveredRemovals.isEmpty());
}

TEST(NotificationScheduler, OnlyTheLatestOfTwoQuickReplansRemovesAndAdds) {
  StoreTestEnv env;
  addCards(1);
  ASSERT_TRUE(waitUntil([&] { return env.center.idle(); }));
  // Cleared so that only the two plans below are counted. pendingQueries is left as it is, which
  // is why the first plan appears in its total of 3.
  env.center.pendingRemovals.clear();
  env.center.added.clear();
  const qint64 before = scheduler().scheduleGeneration();
  scheduler().reschedule();
  scheduler().reschedule();
  EXPECT_EQ(scheduler().scheduleGeneration(), before + 2);
  ASSERT_TRUE(waitUntil([&] { return env.center.idle(); }));
  EXPECT_EQ(env.center.pendingQueries, 3);  // the first card's plan, then both
  // Both plans ask for the pending requests, but by the time the answers arrive the first is out
  // of date and stops before it removes or adds.
  EXPECT_EQ(env.center.pendingRemovals.size(), 1);
  EXPECT_EQ(env.center.added.size(), 60);
  EXPECT_EQ(env.center.pending.size(), 60);

  // A cancel right after a re-plan wins the same way.
  env.center.pendingRemovals.clear();
  env.center.added.clear();
  scheduler().reschedule();
  // The cancellation makes the plan before it out of date, so there is one removal and no add. In
  // the other order the reminders would come back.
  scheduler().cancelReminders();
  ASSERT_TRUE(waitUntil([&] { return env.center.idle(); }));
  EXPECT_EQ(env.center.pendingRemovals.size(), 1);
  EXPECT_TRUE(env.center.added.isEmpty());
  EXPECT_TRUE(env.center.pending.isEmpty());
  EXPECT_EQ(scheduler().renewalTimer(), nullptr);
}

TEST(NotificationScheduler, PlanSupersededDuringItsAddsStops) {
  StoreTestEnv env;
  addCards(2);
  ASSERT_TRUE(waitUntil([&] { return env.center.idle(); }));
  const QUuid known = ReviewDeckStore::shared().cards()[0].id;
  env.center.added.clear();
  int adds = 0;
  // Runs inside the centre's add, so the change arrives while the old plan is halfway through its
  // list. Marking the card as known starts a new plan at once.
  env.center.onAdd = [&](const NotificationRequest&) {
    // The card is marked known while the plan that still holds it is being added.
    if (++adds == 10) ReviewDeckStore::shared().setStatus(CardStatus::KnowIt, known);
  };
  scheduler().reschedule();
  ASSERT_TRUE(waitUntil([&] { return env.center.idle(); }));
  // The old plan stops after its tenth add and the new one adds 60. The ten are removed by the new
  // plan, so 60 stay pending and none is for the known card.
  EXPECT_EQ(env.center.added.size(), 10 + 60);
  ASSERT_EQ(env.center.pending.size(), 60);
  for (const auto& r : env.center.pending) {
    EXPECT_NE(r.content.userInfo.value("cardId").toString(), uuidString(known)) << r.identifier.toStdString();
  }
}

TEST(NotificationScheduler, FailedAddIsPrintedAndTheRestAreAdded) {
  StoreTestEnv env;
  test::LogCapture log;
  // Makes the centre refuse one slot and accept the others.
  env.center.addError = [](const NotificationRequest& r) -> std::optional<NotificationError> {
    if (r.identifier.startsWith("glossmere-flashcard-slot-7-")) return NotificationError{"The operation couldn’t be completed."};
    return std::nullopt;
  };
  addCards(1);
  ASSERT_TRUE(waitUntil([&] { return env.center.idle(); }));
  EXPECT_EQ(log.outputLines(),
            QStringList{"[NotificationScheduler] Failed to schedule slot 7: The operation couldn’t be completed."});
  EXPECT_EQ(env.center.pending.size(), 59);
  // The last slot is there, so the failure in slot 7 did not end the plan.
  EXPECT_TRUE(env.center.pending.last().identifier.startsWith("glossmere-flashcard-slot-59-"));
}

TEST(NotificationScheduler, RemovingACardRemovesItsRemindersAndReplansWithoutIt) {
  StoreTestEnv env;
  addCards(2);
  ASSERT_TRUE(waitUntil([&] { return env.center.idle(); }));
  const QUuid gone = ReviewDeckStore::shared().cards()[0].id;
  const QUuid kept = ReviewDeckStore::shared().cards()[1].id;
  int n = 0;
  // Builds an already delivered reminder. The value is passed separately from the id, so the data
  // can differ from the identifier in form or type.
  auto deliveredFor = [&n](const QUuid& id, const QVariant& value) {
    NotificationRequest r = otherRequest(QString("delivered-%1-").arg(++n) + uuidString(id));
    r.content.userInfo.insert("cardId", value);
    return Notification{1, r};
  };
  // Only the first should go: the second is for the other card, the third has the id in lower
  // case, and the fourth holds a number. That leaves three.
  env.center.delivered = {deliveredFor(gone, uuidString(gone)), deliveredFor(kept, uuidString(kept)),
                          deliveredFor(gone, uuidString(gone).toLower()), deliveredFor(gone, QVariant(42))};
  NotificationRequest foreign = otherRequest("foreign");
  foreign.content.userInfo.insert("cardId", uuidString(gone).toUtf8());  // not a string value
  env.center.pending.append(foreign);

  ReviewDeckStore::shared().removeCard(gone);
  // The removal of delivered reminders is a separate exchange with the centre, so being idle is
  // not enough to know that it has happened.
  ASSERT_TRUE(waitUntil([&] { return env.center.idle() && !env.center.deliveredRemovals.isEmpty(); }));
  ASSERT_EQ(env.center.delivered.size(), 3);
  EXPECT_EQ(env.center.delivered[0].request.content.userInfo.value("cardId"), uuidString(kept));
  int reminders = 0;
  for (const auto& r : env.center.pending) {
    // Leaves out the foreign request, which is checked on its own below.
    if (!NotificationScheduler::isReminderIdentifier(r.identifier)) continue;
    ++reminders;
    EXPECT_EQ(r.content.userInfo.value("cardId").toString(), uuidString(kept));
  }
  EXPECT_EQ(reminders, 60);
  EXPECT_TRUE(std::any_of(env.center.pending.begin(), env.center.pending.end(),
                          [](const NotificationRequest& r) { return r.identifier == "foreign"; }));
}

TEST(NotificationScheduler, RenewalTimerReplans) {
  StoreTestEnv env;
  test::FixedClock clock(1000);
  // One minute per reminder, so the renewal is due after 30 × 60 = 1800 seconds.
  UserDefaults::standard().setDouble("notificationIntervalHours", 1.0 / 60);  // renewal after 30 minutes
  addCards(1);
  const qint64 generation = scheduler().scheduleGeneration();
  ASSERT_NE(scheduler().renewalTimer(), nullptr);
  // Half an hour later, as the timer finds when it next looks at the clock.
  clock.advance(1800);
  // The timer compares its due date with the clock, so an immediate look replaces half an hour of
  // waiting. The accessor gives a const pointer, hence the cast.
  const_cast<WallClockTimer*>(scheduler().renewalTimer())->recheck();
  EXPECT_TRUE(waitUntil([&] { return scheduler().scheduleGeneration() > generation; }, std::chrono::seconds(5)));
  // The new plan has set up its own renewal, so the reminders keep going without a change to the
  // deck.
  ASSERT_NE(scheduler().renewalTimer(), nullptr);
  EXPECT_TRUE(scheduler().renewalTimer()->isActive());
  scheduler().cancelReminders();
}

TEST(NotificationScheduler, CategoryWithItsTwoActions) {
  StoreTestEnv env;
  scheduler().registerNotificationCategories();
  ASSERT_EQ(env.center.categories.size(), 1);
  const NotificationCategory& c = env.center.categories[0];
  // Must equal the category named in each reminder, since that is what ties the two actions to it.
  EXPECT_EQ(c.identifier, "FLASHCARD_REMINDER");
  ASSERT_EQ(c.actions.size(), 2);
  EXPECT_EQ(c.actions[0].identifier, "FLASHCARD_KNOW_IT");
  EXPECT_EQ(c.actions[0].title, "I know this");
  EXPECT_EQ(c.actions[1].identifier, "FLASHCARD_REVIEW_AGAIN");
  EXPECT_EQ(c.actions[1].title, "Review again");
}

TEST(NotificationScheduler, AuthorisationHandlers) {
  struct Case {
    AuthorizationStatus status;
    const char* line;
    bool granted;
  };
  // Only the authorized state counts as granted; provisional and ephemeral permission are stored
  // as false.
  const Case cases[] = {
      {AuthorizationStatus::Authorized, "[NotificationScheduler] authorization status: authorized (granted=1)", true},
      {AuthorizationStatus::Denied, "[NotificationScheduler] authorization status: denied (granted=0)", false},
      {AuthorizationStatus::NotDetermined, "[NotificationScheduler] authorization status: notDetermined (granted=0)", false},
      {AuthorizationStatus::Provisional, "[NotificationScheduler] authorization status: provisional (granted=0)", false},
      {AuthorizationStatus::Ephemeral, "[NotificationScheduler] authorization status: ephemeral (granted=0)", false},
  };
  for (const Case& c : cases) {
    // A new environment for each case, so the key starts out unset and its appearance shows that
    // this case wrote it.
    StoreTestEnv env;
    test::LogCapture log;
    scheduler().handleNotificationSettings(NotificationSettings{c.status});
    EXPECT_EQ(log.logLines(), QStringList{c.line});
    // Written afterwards, on the main loop.
    EXPECT_FALSE(UserDefaults::standard().storedObject("notificationPermissionGranted").isValid());
    EXPECT_TRUE(waitUntil([] { return UserDefaults::standard().storedObject("notificationPermissionGranted").isValid(); }));
    EXPECT_EQ(UserDefaults::standard().boolForKey("notificationPermissionGranted"), c.granted);
  }
  StoreTestEnv env;
  test::LogCapture log;
  // The answer to the permission request is stored in the same way but writes no log line.
  scheduler().handleAuthorizationResult(true);
  EXPECT_TRUE(waitUntil([] { return UserDefaults::standard().boolForKey("notificationPermissionGranted"); }));
  EXPECT_TRUE(log.logLines().isEmpty());
}
