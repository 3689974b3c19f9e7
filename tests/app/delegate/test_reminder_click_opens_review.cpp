/*
 * Feeds hand-made notification responses to the app delegate and checks their effect on the deck
 * and the review window. Both answer buttons must leave the window closed; a click on the
 * notification itself must open it, and does so later, from the event loop.
 */
#include <gtest/gtest.h>

#include "../../records/StoreTestEnv.h"
#include "app/AppDelegate.h"
#include "platform/core/Uuid.h"
#include "review/ReviewDeckWindowManager.h"

using namespace gm;

namespace {

struct ReminderClick : ::testing::Test {
  test::StoreTestEnv env;
  // Members are destroyed in reverse order: the delegate first, then the window through this
  // reset, and the store environment last, so the window goes while its store still exists.
  struct WindowReset {
    ~WindowReset() { ReviewDeckWindowManager::resetShared(); }
  } windows;
  AppDelegate delegate;

  void respond(const QUuid& id, const QString& action) {
    Notification n;
    n.request.identifier = "glossmere-flashcard-slot-0-" + uuidString(id);
    n.request.content.userInfo.insert("cardId", uuidString(id));
    delegate.didReceiveResponse(NotificationResponse{n, action}, [] {});
  }
  static bool reviewWindowShown() {
    QWidget* w = ReviewDeckWindowManager::shared().window();
    return w && w->isVisible();
  }
};

}  // namespace

TEST_F(ReminderClick, OpensTheReviewWindowAndMarksTheCardShown) {
  ReviewDeckStore::shared().addOrUpdateCard("house", "maison", true, QString("fr"), DetectedDirection::EnglishToTarget);
  const QUuid id = ReviewDeckStore::shared().cards()[0].id;

  // The two answers change the deck but open nothing.
  for (const QString& action : {NotificationScheduler::kKnowItActionIdentifier,
                                NotificationScheduler::kReviewAgainActionIdentifier}) {
    respond(id, action);
    // Gives queued work time to run; without it the check below would pass even if a window were
    // about to open.
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(reviewWindowShown()) << action.toStdString();
  }

  respond(id, kNotificationDefaultActionIdentifier);
  EXPECT_FALSE(reviewWindowShown());  // the work runs on the event loop
  ASSERT_TRUE(test::waitUntil(reviewWindowShown));
  EXPECT_TRUE(ReviewDeckStore::shared().cards()[0].lastShownDate.has_value());
  // "Review again" was the last answer in the loop, so this also shows that the plain click left
  // the status alone.
  EXPECT_EQ(ReviewDeckStore::shared().cards()[0].status, CardStatus::ReviewAgain);
  EXPECT_EQ(ReviewDeckWindowManager::shared().window()->windowTitle(), "Review Deck");
  // The card was answered "Review again" a moment ago, so the new session holds it.
  EXPECT_EQ(ReviewDeckWindowManager::shared().view()->queue().size(), 1u);
}
