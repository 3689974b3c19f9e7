/*
 * Drives the delegate's two notification entry points, the answer to a reminder and its display in
 * front, against a deck of one card. The fixture adds the card and keeps its id; a test then sends
 * a reminder carrying that id, or a bad one, and reads the outcome from the shared stores. Deck
 * changes happen on the event loop after the call returns, so the loop has to run before the card
 * is read.
 */
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "../../records/StoreTestEnv.h"
#include "app/AppDelegate.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"

using namespace gm;

namespace {

// An invalid QVariant leaves the cardId key out altogether, which is how a reminder without an id
// is made. The identifier holds no card id, so userInfo alone names the card.
Notification reminderFor(const QVariant& cardId) {
  Notification n;
  n.request.identifier = "glossmere-flashcard-slot-0-X";
  if (cardId.isValid()) n.request.content.userInfo.insert("cardId", cardId);
  return n;
}

class ReminderResponses : public ::testing::Test {
 protected:
  void SetUp() override {
    ReviewDeckStore::shared().addOrUpdateCard("house", "maison", true, QString("fr"), DetectedDirection::EnglishToTarget);
    id = ReviewDeckStore::shared().cards()[0].id;
    test::waitUntil([this] { return env.center.idle(); });
  }
  const ReviewCard& card() const { return ReviewDeckStore::shared().cards()[0]; }
  // The 50 ms spin gives the queued deck work time to start, and the wait then covers the requests
  // it sends. Waiting alone could end at once, since the center is also idle before that work
  // begins.
  void respond(const QVariant& cardId, const QString& action) {
    bool completed = false;
    delegate.didReceiveResponse(NotificationResponse{reminderFor(cardId), action}, [&] { completed = true; });
    // The completion comes before the deck work, which runs on the event loop.
    EXPECT_TRUE(completed);
    test::spinFor(std::chrono::milliseconds(50));
    test::waitUntil([this] { return env.center.idle(); });
  }

  // Declared before the delegate, so it is built first and destroyed after it.
  test::StoreTestEnv env;
  test::FixedClock clock{7.0e8};
  AppDelegate delegate;
  QUuid id;
};

TEST_F(ReminderResponses, StatusActionsChangeTheCardAndMarkItShown) {
  const struct {
    const char* action;
    CardStatus status;
  } cases[] = {{"FLASHCARD_KNOW_IT", CardStatus::KnowIt}, {"FLASHCARD_REVIEW_AGAIN", CardStatus::ReviewAgain}};
  // Events pile up over both cases, so the expected total is 1 after the first and 2 after the
  // second.
  size_t reviews = 0;
  for (const auto& c : cases) {
    respond(uuidString(id), c.action);
    EXPECT_EQ(card().status, c.status) << c.action;
    EXPECT_EQ(card().lastShownDate, 7.0e8);
    // Interval absent: four hours.
    EXPECT_EQ(card().nextNotificationDate, 7.0e8 + 14400);
    EXPECT_EQ(UsageEventStore::shared().events().size(), ++reviews);
    EXPECT_EQ(UsageEventStore::shared().events().back().type, UsageEventType::Review);
  }
}

TEST_F(ReminderResponses, AClickMarksTheCardShownWithoutChangingItsStatus) {
  // 0.25 hours * 3600 = 900 seconds, the gap expected below; a fraction shows that hours are not
  // cut to whole numbers.
  UserDefaults::standard().setDouble("notificationIntervalHours", 0.25);
  respond(uuidString(id), kNotificationDefaultActionIdentifier);
  EXPECT_EQ(card().status, CardStatus::New);
  EXPECT_EQ(card().nextNotificationDate, 7.0e8 + 900);
  EXPECT_TRUE(UsageEventStore::shared().events().empty());
  // The plan is renewed with the card moved to the back.
  EXPECT_FALSE(env.center.added.isEmpty());
}

TEST_F(ReminderResponses, WithoutAValidCardIdTheDeckIsUntouched) {
  // A copy, because card() returns a reference and would show later changes on both sides of the
  // comparison.
  const ReviewCard before = card();
  for (const QVariant& bad : {QVariant(), QVariant(QString("not-a-uuid")), QVariant(qlonglong(5))}) {
    respond(bad, "FLASHCARD_KNOW_IT");
    EXPECT_EQ(card(), before);
  }
}

TEST_F(ReminderResponses, WithoutACardIdTheApplicationComesToTheFront) {
  QWidget window;
  window.setWindowTitle("Review Deck");
  window.resize(200, 120);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Something else holds the focus.
  QWidget other;
  other.resize(100, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &other; }));
  other.hide();
  ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() != &other; }));
  // If the window were active again already, the last check would pass without the delegate doing
  // anything.
  ASSERT_NE(QApplication::activeWindow(), &window);

  respond(QVariant(QString("not-a-uuid")), kNotificationDefaultActionIdentifier);
  EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &window; }));
}

TEST_F(ReminderResponses, AReminderShownInFrontIsABannerWithSoundAndCountsAsShown) {
  PresentationOptions options;
  delegate.willPresent(reminderFor(uuidString(id)), [&](PresentationOptions o) { options = o; });
  EXPECT_EQ(options, PresentationOptions(PresentationOption::Banner) | PresentationOption::Sound);
  // In bits 18 is 16 + 2, so this pins the numeric values of the flags as well as their names.
  EXPECT_EQ(static_cast<int>(options), 18);
  test::spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(card().lastShownDate, 7.0e8);
}

}  // namespace
