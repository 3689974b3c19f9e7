// Flashcard sessions in the review window: the operations, the keyboard, the
// store's files, the window's lifetime and what a screen reader is told.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include <QSignalSpy>

#include "ReviewDeckTestEnv.h"
#include "review/NativeSharePresenter.h"
#include "review/ShareTexts.h"
#include "lookup/ReadingAid.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"

using namespace gm;
using test::control;
using test::queueText;
using Screen = ReviewDeckView::Screen;

namespace {

// Runs flashcard sessions over a real store in a temporary home and checks both sides of each
// step: the view's queue, index and screen, and the deck, files and reminders behind it. A session
// works on its own copy of the cards, so many tests change one side and look at the other.
// openView gives a bare view for tests that call its methods, while openWindow goes through the
// shared window manager for those needing keys, clicks or a visible window. Cards must normally be
// added before either is called, because the queue is filled when the session starts. The spring
// behind the flip is also tested alone, with times passed in by hand.
class ReviewSession : public ::testing::Test {
 protected:
  // A view of the current deck, started as its first appearance would.
  std::unique_ptr<ReviewDeckView> openView() {
    auto view = std::make_unique<ReviewDeckView>();
    view->startSession();
    return view;
  }
  // The window as the menu or a reminder opens it, active and ready for keys.
  ReviewDeckView* openWindow() {
    ReviewDeckWindowManager::shared().show();
    QWidget* window = ReviewDeckWindowManager::shared().window();
    // These are EXPECTs because an ASSERT can only be used in a function returning void. Key
    // events need the window to be active, not merely exposed.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    // The manager owns the view. The pointer is good only until the window is reset, or replaced
    // by a show() after closing.
    return ReviewDeckWindowManager::shared().view();
  }
  // One letter per card in the store's order, which can differ from the queue's order once a card
  // has been sent to the back.
  QString statuses() const {
    QString s;
    for (const ReviewCard& c : ReviewDeckStore::shared().cards())
      s += c.status == CardStatus::New ? 'n' : c.status == CardStatus::KnowIt ? 'k' : 'r';
    return s;
  }

  test::ReviewDeckTestEnv env;
};

// One step of a script: n next, p previous, f flip, k "I know this", r "Review again", x remove.
void run(ReviewDeckView& view, const std::string& script) {
  for (char step : script) {
    switch (step) {
      case 'n': view.showNextCard(); break;
      case 'p': view.showPreviousCard(); break;
      case 'f': view.flipCard(); break;
      case 'k': view.answer(CardStatus::KnowIt); break;
      case 'r': view.answer(CardStatus::ReviewAgain); break;
      case 'x': view.removeCurrentCard(); break;
      // FAIL returns from this function only: the rest of the script is dropped and the calling
      // test goes on to its checks.
      default: FAIL() << "unknown step " << step;
    }
  }
}

}  // namespace

TEST_F(ReviewSession, ScriptsFollowTheQueueRules) {
  // Queue and statuses are listed separately because a verdict moves the card in the queue but not
  // in the deck. Take "rk" on A, B, C: r sends A to the back, giving BCA with the index still 0,
  // then k marks B and moves to index 1. The deck, still in the order A, B, C, reads "rkn". The
  // reviewed number counts verdicts, not cards, so "rrk" on a single card gives 3.
  const struct {
    const char* name;
    QStringList deck;
    std::string script;
    QString queue;
    int index;
    Screen screen;
    int reviewed;
    QString deckStatuses;
  } cases[] = {
      {"again at the first card sends it to the back", {"A", "B", "C"}, "fr", "BCA", 0, Screen::Session, 1, "rnn"},
      {"again at the last card brings it straight back", {"A", "B", "C"}, "nnfr", "ABC", 2, Screen::Session, 1, "nnr"},
      {"know at the last card completes", {"A", "B", "C"}, "nnk", "ABC", 2, Screen::Completion, 1, "nnk"},
      {"know through the queue", {"A", "B", "C"}, "fkkk", "ABC", 2, Screen::Completion, 3, "kkk"},
      {"again on the only card, then know", {"A"}, "rrk", "A", 0, Screen::Completion, 3, "k"},
      {"again then know at the front", {"A", "B", "C"}, "rk", "BCA", 1, Screen::Session, 2, "rkn"},
      {"removing the only card empties the queue", {"A"}, "x", "", 0, Screen::Empty, 0, ""},
      {"removing the last card moves back one", {"A", "B", "C"}, "nnx", "AB", 1, Screen::Session, 0, "nn"},
      {"removing a middle card shows the next", {"A", "B", "C"}, "nx", "AC", 1, Screen::Session, 0, "nn"},
      {"previous at the first card does nothing", {"A", "B", "C"}, "pp", "ABC", 0, Screen::Session, 0, "nnn"},
      {"next stops at the last card", {"A", "B", "C"}, "nnnnn", "ABC", 2, Screen::Session, 0, "nnn"},
      {"verdicts after completion do nothing", {"A"}, "kkrx", "A", 0, Screen::Completion, 1, "k"},
  };
  for (const auto& c : cases) {
    // The order matters: the store in memory is dropped, then its file deleted, so the next use of
    // the store starts empty. Only then are the cards added and the session started.
    test::StoreTestEnv::resetShared();
    QFile::remove(test::StoreTestEnv::dataFile(ReviewDeckStore::kFileName));
    env.addCards(c.deck);
    auto view = openView();
    run(*view, c.script);
    EXPECT_EQ(queueText(*view), c.queue) << c.name;
    EXPECT_EQ(view->currentIndex(), c.index) << c.name;
    EXPECT_EQ(view->currentScreen(), c.screen) << c.name;
    EXPECT_EQ(view->reviewedThisSession(), c.reviewed) << c.name;
    // Holds for every script, including those with an f: a verdict turns the next card face down
    // again.
    EXPECT_FALSE(view->isFlipped()) << c.name;
    EXPECT_EQ(statuses(), c.deckStatuses) << c.name;
  }
}

TEST_F(ReviewSession, TheScreensShowTheirTexts) {
  auto view = openView();
  EXPECT_EQ(view->currentScreen(), Screen::Empty);

  // A deck of known cards opens on the same empty screen.
  env.addCards({"A", "B"});
  // Loops over a copy, since setStatus changes the deck that cards() refers to.
  for (const ReviewCard& c : std::vector(ReviewDeckStore::shared().cards()))
    ReviewDeckStore::shared().setStatus(CardStatus::KnowIt, c.id);
  view = openView();
  EXPECT_EQ(view->currentScreen(), Screen::Empty);

  ReviewDeckStore::shared().setStatus(CardStatus::New, ReviewDeckStore::shared().cards()[0].id);
  ReviewDeckStore::shared().setStatus(CardStatus::New, ReviewDeckStore::shared().cards()[1].id);
  view = openView();
  // Needed for the isVisible() checks below, which are false for every child while the view is
  // hidden.
  view->show();
  ASSERT_EQ(view->currentScreen(), Screen::Session);
  // The text and the bar count from one, so index 0 of two cards is "1 of 2".
  EXPECT_EQ(control<QLabel>(*view, "progressText")->text(), "1 of 2");
  EXPECT_EQ(control<QProgressBar>(*view, "progressBar")->value(), 1);
  EXPECT_EQ(control<QProgressBar>(*view, "progressBar")->maximum(), 2);
  EXPECT_FALSE(control(*view, "previousButton")->isEnabled());
  EXPECT_TRUE(control(*view, "nextButton")->isEnabled());
  // Face down: the hint in place of the verdicts.
  EXPECT_TRUE(control<QLabel>(*view, "flipHint")->isVisible());
  EXPECT_EQ(control<QLabel>(*view, "flipHint")->text(), "Space or click flips the card");
  EXPECT_FALSE(control(*view, "knowItButton")->isVisible());
  view->flipCard();
  EXPECT_FALSE(control<QLabel>(*view, "flipHint")->isVisible());
  EXPECT_EQ(control(*view, "reviewAgainButton")->text(), "Review again");
  EXPECT_EQ(control(*view, "knowItButton")->text(), "I know this");
  EXPECT_TRUE(control(*view, "knowItButton")->isVisible());
  view->showNextCard();
  EXPECT_EQ(control<QLabel>(*view, "progressText")->text(), "2 of 2");
  EXPECT_TRUE(control(*view, "previousButton")->isEnabled());
  EXPECT_FALSE(control(*view, "nextButton")->isEnabled());
  // On the last card nothing is left to reorder, so the button is off.
  EXPECT_FALSE(control(*view, "shuffleButton")->isEnabled());

  // Only B gets a verdict, as A was passed over with next. The session still completes, because it
  // ends at the last card, and the text counts the one verdict.
  view->answer(CardStatus::KnowIt);
  ASSERT_EQ(view->currentScreen(), Screen::Completion);
  EXPECT_EQ(control<QLabel>(*view, "completionText")->text(),
            "You reviewed 1 card. Cards you still need to practice will come back next session.");
  EXPECT_EQ(ReviewDeckView::completionText(4),
            "You reviewed 4 cards. Cards you still need to practice will come back next session.");
  // The first 21 characters are exactly the first sentence; zero takes the plural.
  EXPECT_EQ(ReviewDeckView::completionText(0).left(21), "You reviewed 0 cards.");
}

TEST_F(ReviewSession, ShuffleReordersOnlyTheRemainingCards) {
  env.addCards({"A", "B", "C", "D", "E"});
  auto view = openView();
  view->showNextCard();
  // Turned up first, so that the first shuffle has to put the card face down again.
  view->flipCard();
  std::set<QString> orders;
  for (int i = 0; i < 40; ++i) {
    view->shuffleRemaining();
    const QString q = queueText(*view);
    // A lies before the current index and must never move. The sorted comparison then shows that
    // no card was lost or doubled.
    EXPECT_EQ(q.left(1), "A");
    QString sorted = q;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, "ABCDE");
    EXPECT_EQ(view->currentIndex(), 1);
    EXPECT_FALSE(view->isFlipped());
    orders.insert(q);
  }
  EXPECT_GT(orders.size(), 5u);
  // The store keeps its order: the shuffle is the session's alone.
  EXPECT_EQ(ReviewDeckStore::shared().cards()[1].sourceText, "B");

  // On the last card there is nothing to shuffle.
  run(*view, "nnn");
  const QString before = queueText(*view);
  EXPECT_FALSE(control(*view, "shuffleButton")->isEnabled());
  view->shuffleRemaining();
  EXPECT_EQ(queueText(*view), before);
}

TEST_F(ReviewSession, ShuffleIsUniform) {
  std::vector<ReviewCard> cards(4);
  const QString names = "XABC";
  for (int i = 0; i < 4; ++i) cards[size_t(i)].sourceText = names[i];
  std::map<QString, int> counts;
  constexpr int kRuns = 6000;
  for (int i = 0; i < kRuns; ++i) {
    // Each run starts from the same order, so the results are independent of each other.
    std::vector<ReviewCard> c = cards;
    // The second argument is the first index that may change, so X at index 0 stays put and three
    // cards give six orders.
    ReviewDeckView::shuffleCards(c, 1);
    ASSERT_EQ(c[0].sourceText, "X");
    QString order;
    for (const ReviewCard& card : c) order += card.sourceText;
    ++counts[order];
  }
  // Six orders of three cards, each about 1000 times (a standard deviation is about 29).
  ASSERT_EQ(counts.size(), 6u);
  for (const auto& [order, n] : counts) {
    // The bounds lie 180 either side of the expected 1000, about six standard deviations, so a
    // fair shuffle almost never fails by chance.
    EXPECT_GT(n, 820) << order.toStdString();
    EXPECT_LT(n, 1180) << order.toStdString();
  }
}

TEST_F(ReviewSession, KeysDriveTheSession) {
  env.addCards({"A", "B", "C"});
  ReviewDeckView* view = openWindow();
  QWidget* window = ReviewDeckWindowManager::shared().window();
  ASSERT_EQ(view->currentScreen(), Screen::Session);

  // Left at the first card and Return while face down do nothing.
  QTest::keyClick(window, Qt::Key_Left);
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_EQ(view->currentIndex(), 0);
  EXPECT_EQ(view->reviewedThisSession(), 0);

  QTest::keyClick(window, Qt::Key_Right);
  QTest::keyClick(window, Qt::Key_Right);
  // The third press has no card to go to, so the index stays at 2.
  QTest::keyClick(window, Qt::Key_Right);
  EXPECT_EQ(view->currentIndex(), 2);
  QTest::keyClick(window, Qt::Key_Left);
  EXPECT_EQ(view->currentIndex(), 1);

  QTest::keyClick(window, Qt::Key_Space);
  EXPECT_TRUE(view->isFlipped());
  QTest::keyClick(window, Qt::Key_Space);
  EXPECT_FALSE(view->isFlipped());
  QTest::keyClick(window, Qt::Key_Space);
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_EQ(view->reviewedThisSession(), 1);
  EXPECT_EQ(view->currentIndex(), 2);
  EXPECT_FALSE(view->isFlipped());
  EXPECT_EQ(test::ReviewDeckTestEnv::card("B")->status, CardStatus::KnowIt);

  // Space flips even while a button holds the keyboard focus.
  control(*view, "previousButton")->setFocus();
  QTest::keyClick(window, Qt::Key_Space);
  EXPECT_TRUE(view->isFlipped());
  // The keypad's Enter works like Return. C is the last card, so the session completes although A
  // never got a verdict.
  QTest::keyClick(window, Qt::Key_Enter);
  EXPECT_EQ(view->currentScreen(), Screen::Completion);

  // On the completion screen the session keys are gone.
  QTest::keyClick(window, Qt::Key_Space);
  QTest::keyClick(window, Qt::Key_Left);
  EXPECT_EQ(view->currentScreen(), Screen::Completion);
  EXPECT_EQ(view->currentIndex(), 2);
}

TEST_F(ReviewSession, TheExportTabKeepsTheSessionAndTakesNoSessionKeys) {
  env.addCards({"A", "B"});
  ReviewDeckView* view = openWindow();
  QWidget* window = ReviewDeckWindowManager::shared().window();
  view->showNextCard();
  // Had the keys been passed on, Space would have flipped the card and Left would have moved from
  // index 1 to 0; both are checked below.
  view->setSelectedTab(1);
  QTest::keyClick(window, Qt::Key_Space);
  QTest::keyClick(window, Qt::Key_Left);
  EXPECT_FALSE(view->isFlipped());
  view->setSelectedTab(0);
  EXPECT_EQ(view->currentIndex(), 1);
  EXPECT_EQ(view->currentScreen(), Screen::Session);
}

TEST_F(ReviewSession, VerdictsAndRemovalsReachTheFilesAndReplan) {
  env.addCards({"A", "B", "C"});
  auto view = openView();
  // Adding the cards sets off planning of its own. That has to finish first, or it could be taken
  // for the re-plan a verdict causes.
  test::waitUntil([&] { return env.stores.center.idle(); });
  // The ids are copied now because the verdicts reorder the queue.
  const QUuid idA = view->queue()[0].id, idB = view->queue()[1].id;

  // Recognises a re-plan by a new query for pending requests, then waits until the centre is idle
  // so that its lists can be read. Gives false if no new query comes before the wait runs out.
  auto replanned = [&](auto&& action) {
    const int before = env.stores.center.pendingQueries;
    action();
    return test::waitUntil([&] { return env.stores.center.pendingQueries > before && env.stores.center.idle(); });
  };
  EXPECT_TRUE(replanned([&] { view->answer(CardStatus::ReviewAgain); }));
  EXPECT_TRUE(replanned([&] { view->answer(CardStatus::KnowIt); }));

  // The file keeps the deck's order A, B, C, while the queue has become B, C, A.
  const auto deck = nlohmann::json::parse(test::StoreTestEnv::readDataFile(ReviewDeckStore::kFileName).toStdString());
  ASSERT_EQ(deck.size(), 3u);
  EXPECT_EQ(deck[0]["status"], "reviewAgain");
  EXPECT_EQ(deck[1]["status"], "knowIt");
  EXPECT_EQ(deck[2]["status"], "new");
  const auto events = nlohmann::json::parse(test::StoreTestEnv::readDataFile(UsageEventStore::kFileName).toStdString());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["type"], "review");
  EXPECT_EQ(events[1]["type"], "review");
  // The known card is left out of the new plan.
  for (const NotificationRequest& r : env.stores.center.pending)
    EXPECT_FALSE(r.identifier.endsWith(uuidString(idB))) << r.identifier.toStdString();

  // Trash on C (now on screen): gone from the file, its reminders withdrawn, re-planned.
  ASSERT_EQ(view->queue()[size_t(view->currentIndex())].sourceText, "C");
  EXPECT_TRUE(replanned([&] { view->removeCurrentCard(); }));
  const auto after = nlohmann::json::parse(test::StoreTestEnv::readDataFile(ReviewDeckStore::kFileName).toStdString());
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0]["id"], uuidString(idA).toStdString());
  EXPECT_FALSE(env.stores.center.pendingRemovals.isEmpty());
  // With C gone the index stays at 1, which now points to A, the card that was sent to the back.
  EXPECT_EQ(queueText(*view), "BA");
  EXPECT_EQ(view->currentIndex(), 1);
}

TEST_F(ReviewSession, AVerdictOnACardRemovedElsewhereStillMovesOn) {
  env.addCards({"A", "B"});
  auto view = openView();
  // The removal goes straight to the store, so the session's queue still holds its copy of A.
  ReviewDeckStore::shared().removeCard(view->queue()[0].id);
  test::waitUntil([&] { return env.stores.center.idle(); });
  view->answer(CardStatus::KnowIt);
  EXPECT_EQ(view->currentIndex(), 1);
  EXPECT_EQ(view->reviewedThisSession(), 1);
  // The session moves on and counts the verdict, but no usage event is recorded for a card the
  // deck no longer has. B, the only one left, keeps its status.
  EXPECT_TRUE(UsageEventStore::shared().events().empty());
  EXPECT_EQ(statuses(), "n");
}

TEST_F(ReviewSession, ACardLookedUpDuringASessionWaitsForTheNextOne) {
  env.addCards({"A"});
  ReviewDeckView* view = openWindow();
  env.addCards({"B"});
  EXPECT_EQ(queueText(*view), "A");
  // A reminder's verdict does not reach the session's copy either.
  ReviewDeckStore::shared().setStatus(CardStatus::KnowIt, test::ReviewDeckTestEnv::card("A")->id);
  EXPECT_EQ(view->queue()[0].status, CardStatus::New);
  // On a single card "Review again" brings the same card back, and the second verdict completes
  // the session. A then stands as known in the deck, so the next session holds only B.
  view->answer(CardStatus::ReviewAgain);
  view->answer(CardStatus::KnowIt);
  ASSERT_EQ(view->currentScreen(), Screen::Completion);
  control(*view, "startNewSessionButton")->click();
  EXPECT_EQ(view->currentScreen(), Screen::Session);
  EXPECT_EQ(queueText(*view), "B");
  // The count belongs to one session and starts again from zero.
  EXPECT_EQ(view->reviewedThisSession(), 0);
}

TEST_F(ReviewSession, TheEmptyScreenStartsASessionOnceThereAreCardsToReview) {
  ReviewDeckView* view = openWindow();
  ASSERT_EQ(view->currentScreen(), Screen::Empty);
  // The view reacts to the store's change by itself, before addCards returns: the test neither
  // calls startSession nor waits.
  env.addCards({"A"});
  EXPECT_EQ(view->currentScreen(), Screen::Session);
  EXPECT_EQ(queueText(*view), "A");

  // Emptied by removal, then a known card comes back through a reminder's "Review again".
  env.addCards({"B"});
  // B joined the deck while A's session was running, so it is not in the queue. Marking it known
  // leaves nothing to review once A is removed, and the screen is empty although the deck is not.
  ReviewDeckStore::shared().setStatus(CardStatus::KnowIt, test::ReviewDeckTestEnv::card("B")->id);
  view->removeCurrentCard();
  ASSERT_EQ(view->currentScreen(), Screen::Empty);
  // Changes the card without making it due for review, so not every change in the store starts a
  // session.
  ReviewDeckStore::shared().markShown(test::ReviewDeckTestEnv::card("B")->id, 60);
  EXPECT_EQ(view->currentScreen(), Screen::Empty);  // still nothing to review
  ReviewDeckStore::shared().setStatus(CardStatus::ReviewAgain, test::ReviewDeckTestEnv::card("B")->id);
  EXPECT_EQ(view->currentScreen(), Screen::Session);
  EXPECT_EQ(queueText(*view), "B");

  // A completed session is left alone.
  view->flipCard();
  view->answer(CardStatus::KnowIt);
  ASSERT_EQ(view->currentScreen(), Screen::Completion);
  // Only the empty screen starts a session by itself. After completion the user has to ask for the
  // next one, even with a new card waiting.
  env.addCards({"C"});
  EXPECT_EQ(view->currentScreen(), Screen::Completion);
}

TEST_F(ReviewSession, TheWindowIsReusedWhileVisibleAndBuiltAnewAfterClosing) {
  env.addCards({"A", "B"});
  ReviewDeckView* view = openWindow();
  QWidget* window = ReviewDeckWindowManager::shared().window();
  EXPECT_EQ(window->windowTitle(), "Review Deck");
  EXPECT_EQ(window->size(), QSize(380, 430));
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  const QRect area = window->screen()->availableGeometry();
  // Allows a few pixels, counted across and down together, for rounding and for the window's
  // placement.
  EXPECT_LE((window->geometry().center() - area.center()).manhattanLength(), 4);

  view->showNextCard();
  view->flipCard();
  // Showing it while it is visible only brings it forward: the same window, with its index and
  // flipped card untouched.
  ReviewDeckWindowManager::shared().show();
  EXPECT_EQ(ReviewDeckWindowManager::shared().window(), window);
  EXPECT_EQ(view->currentIndex(), 1);
  EXPECT_TRUE(view->isFlipped());
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));

  // Closed: kept, hidden; the next show builds a new window and session from the deck as it is now.
  window->close();
  EXPECT_EQ(ReviewDeckWindowManager::shared().window(), window);
  EXPECT_FALSE(window->isVisible());
  env.addCards({"C"});
  // A QPointer turns null when the window is deleted, which the last line of the test waits for. A
  // plain pointer could not tell.
  QPointer<QWidget> old(window);
  ReviewDeckView* second = openWindow();
  EXPECT_NE(ReviewDeckWindowManager::shared().window(), old);
  EXPECT_EQ(queueText(*second), "ABC");
  EXPECT_EQ(second->currentIndex(), 0);
  EXPECT_FALSE(second->isFlipped());
  EXPECT_EQ(second->selectedTab(), 0);
  // The replaced window is released.
  EXPECT_TRUE(test::waitUntil([&] { return old.isNull(); }));
}

TEST_F(ReviewSession, ScreenReadersSeeNamedControlsAndOneCardButton) {
  env.addCards({"A", "B"});
  ReviewDeckView* view = openWindow();
  QAccessibleInterface* card = QAccessible::queryAccessibleInterface(view->card());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->role(), QAccessible::Button);
  EXPECT_EQ(card->text(QAccessible::Name), "Card front: A");
  EXPECT_EQ(card->text(QAccessible::Description), "Click to flip");
  // The faces are drawn as part of one button, so a screen reader finds nothing to step into.
  EXPECT_EQ(card->childCount(), 0);
  ASSERT_NE(card->actionInterface(), nullptr);
  card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(view->isFlipped());
  // The name follows the side that is up; "a" is the translation addCards gives to "A".
  EXPECT_EQ(card->text(QAccessible::Name), "Card back: a");

  // The accessible name leaves out the shortcut arrow that the tooltip shows, so the two are
  // checked separately.
  const struct {
    const char* object;
    const char* name;
    const char* tooltip;
  } controls[] = {
      {"previousButton", "Previous card", "Previous card (\u2190)"},
      {"nextButton", "Next card", "Next card (\u2192)"},
      {"removeButton", "Remove from deck", "Remove from deck"},
      {"shuffleButton", "Shuffle remaining cards", "Shuffle remaining cards"},
      {"shareButton", "Share this flashcard", "Share this flashcard"},
  };
  for (const auto& c : controls) {
    QAbstractButton* button = control(*view, c.object);
    ASSERT_NE(button, nullptr) << c.object;
    EXPECT_EQ(button->toolTip(), QString(c.tooltip)) << c.object;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
    EXPECT_EQ(a->text(QAccessible::Name), QString(c.name)) << c.object;
    EXPECT_EQ(a->role(), QAccessible::Button) << c.object;
  }
  // The verdict buttons answer a screen reader's press.
  QAccessibleInterface* know = QAccessible::queryAccessibleInterface(control(*view, "knowItButton"));
  EXPECT_EQ(know->text(QAccessible::Name), "I know this");
  know->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // Qt carries out an accessible press on a button as an animated click, whose release comes a
  // little later, so the verdict has to be waited for.
  EXPECT_TRUE(test::waitUntil([&] { return view->reviewedThisSession() == 1; }));
  EXPECT_EQ(test::ReviewDeckTestEnv::card("A")->status, CardStatus::KnowIt);
}

TEST_F(ReviewSession, AClickOnTheCardFlipsIt) {
  env.addCards({"A"});
  ReviewDeckView* view = openWindow();
  QTest::mouseClick(view->card(), Qt::LeftButton, {}, view->card()->rect().center());
  EXPECT_TRUE(view->isFlipped());
  // The second click may arrive while the card is still turning. isFlipped() tells which side was
  // asked for, not how far the turn has come.
  QTest::mouseClick(view->card(), Qt::LeftButton, {}, view->card()->rect().center());
  EXPECT_FALSE(view->isFlipped());
}

TEST_F(ReviewSession, TheBackShowsTheReadingAidInTheCardsLanguage) {
  // The language decides, not the script: in the last row the card's own "fr" wins over a Chinese
  // default and gives no aid, even for Chinese text.
  const struct {
    std::optional<QString> cardLanguage;
    std::optional<QString> defaultLanguage;
    QString translation;
    bool hasAid;
  } cases[] = {
      {QString("zh-Hans"), QString("fr"), QString::fromUtf8("你好"), true},
      {std::nullopt, QString("zh-Hans"), QString::fromUtf8("你好"), true},
      {std::nullopt, QString("ja"), QString::fromUtf8("日本語"), true},
      {std::nullopt, std::nullopt, QString::fromUtf8("你好"), false},  // "ru"
      {QString("fr"), QString("zh-Hans"), QString::fromUtf8("你好"), false},
  };
  for (const auto& c : cases) {
    test::StoreTestEnv::resetShared();
    QFile::remove(test::StoreTestEnv::dataFile(ReviewDeckStore::kFileName));
    UserDefaults::standard().removeObject("targetLanguage");
    // Set before the card is added, because the store fills in a missing language from this
    // default at that moment.
    if (c.defaultLanguage) UserDefaults::standard().setString("targetLanguage", *c.defaultLanguage);
    // The card stores the language the lookup had (or none).
    ReviewDeckStore::shared().addOrUpdateCard("hello", c.translation, true, c.cardLanguage,
                                              DetectedDirection::EnglishToTarget);
    if (!c.cardLanguage) {
      ASSERT_EQ(ReviewDeckStore::shared().cards()[0].targetLanguage, c.defaultLanguage);
      // A card that stores no language: the default is read when the card is shown.
      ReviewCard card = ReviewDeckStore::shared().cards()[0];
      // Clears the language on a copy, to reach the case the store avoids when a default is set.
      // readingLanguage then takes the default, or "ru" if there is none.
      card.targetLanguage.reset();
      EXPECT_EQ(ReviewDeckView::readingLanguage(card), c.defaultLanguage.value_or("ru"));
    }
    auto view = openView();
    const auto& aid = view->card()->faces().readingAid;
    EXPECT_EQ(aid.has_value(), c.hasAid) << c.translation.toStdString() << " " << c.cardLanguage.value_or("-").toStdString();
    if (aid) {
      EXPECT_NE(*aid, c.translation);
    }
  }
  // Pinyin for Chinese, with tone marks.
  EXPECT_EQ(readingHint(QString::fromUtf8("你好"), "zh-Hans"), QString::fromUtf8("nǐ hǎo"));
}

TEST_F(ReviewSession, TheReadingAidFollowsTheLearningLanguageWhileTheBackIsShown) {
  // A deck written before cards kept their language: the card has none.
  UserDefaults::standard().setString("targetLanguage", "fr");
  ReviewDeckStore::shared().addOrUpdateCard("bank", QString::fromUtf8("银行"), true, QString("fr"),
                                            DetectedDirection::EnglishToTarget);
  const QString file = test::StoreTestEnv::dataFile(ReviewDeckStore::kFileName);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QJsonArray cards = QJsonDocument::fromJson(f.readAll()).array();
  f.close();
  ASSERT_EQ(cards.size(), 1);
  QJsonObject card = cards[0].toObject();
  card.remove("targetLanguage");
  // toObject() returned a copy, so the changed object has to be put back into the array.
  cards[0] = card;
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(QJsonDocument(cards).toJson());
  f.close();
  // The store in memory still holds the card with its language. Dropping it makes the next use
  // load the edited file.
  test::StoreTestEnv::resetShared();
  // Loading must not fill in the missing language; otherwise the card would keep "fr" and ignore
  // the changes below.
  ASSERT_FALSE(ReviewDeckStore::shared().cards().at(0).targetLanguage.has_value());

  ReviewDeckView* view = openWindow();
  view->flipCard();
  EXPECT_FALSE(view->card()->faces().readingAid.has_value());
  // The aid has to change on the open card by itself, with no flip and no new session in between.
  UserDefaults::standard().setString("targetLanguage", "zh-Hans");
  EXPECT_EQ(view->card()->faces().readingAid, readingHint(QString::fromUtf8("银行"), "zh-Hans"));
  EXPECT_TRUE(view->card()->faces().readingAid.has_value());
  UserDefaults::standard().setString("targetLanguage", "ru");
  EXPECT_FALSE(view->card()->faces().readingAid.has_value());
  EXPECT_TRUE(view->isFlipped());
}

TEST_F(ReviewSession, TheFlipTurnsTheCardWithASpring) {
  env.addCards({"A"});
  ReviewDeckView* view = openWindow();
  FlashcardView* card = view->card();
  view->flipCard();
  EXPECT_TRUE(card->isAnimating());
  QList<double> angles;
  QElapsedTimer t;
  t.start();
  // The limit of three seconds keeps a turn that never settles from hanging the test; the check
  // after the loop then reports it.
  while (card->isAnimating() && t.elapsed() < 3000) {
    test::spinFor(std::chrono::milliseconds(16));
    angles << card->rotation();
  }
  EXPECT_FALSE(card->isAnimating());
  EXPECT_EQ(card->rotation(), 180);
  ASSERT_GT(angles.size(), 5);
  // It passes through the edge-on position (how soon it settles is the spring's, tested below).
  EXPECT_TRUE(std::any_of(angles.begin(), angles.end(), [](double a) { return a > 60 && a < 120; }));
  // A slight overshoot at most (damping 0.82).
  EXPECT_LT(*std::max_element(angles.begin(), angles.end()), 180 * 1.03);

  // Flipping back mid-turn reverses from where the card is, without a jump.
  view->flipCard();
  test::spinFor(std::chrono::milliseconds(120));
  const double before = card->rotation();
  view->flipCard();
  const double after = card->rotation();
  // Both angles are read around the call with no event processing between them, so hardly any time
  // passes. A turn restarted from either end would show as a larger jump.
  EXPECT_LT(std::abs(after - before), 10);
  EXPECT_TRUE(test::waitUntil([&] { return !card->isAnimating(); }));
  EXPECT_EQ(card->rotation(), 180);

  // The other operations turn the card face down at once.
  view->flipCard();
  EXPECT_TRUE(test::waitUntil([&] { return !card->isAnimating(); }));
  view->flipCard();
  test::spinFor(std::chrono::milliseconds(50));
  ASSERT_TRUE(view->isFlipped());
  ASSERT_TRUE(card->isAnimating());
  // The verdict comes in the middle of a turn and brings the same single card back. It must lie
  // face down at once, with no turn left running.
  view->answer(CardStatus::ReviewAgain);
  EXPECT_FALSE(card->isAnimating());
  EXPECT_EQ(card->rotation(), 0);
}

// Every call is given its time in seconds, so nothing here depends on a clock or an event loop.
TEST(Spring, SettlesOnItsTargetAndKeepsItsVelocityWhenRetargeted) {
  Spring s(0.45, 0.82);
  s.setTarget(1, 0);
  EXPECT_DOUBLE_EQ(s.value(0), 0);
  EXPECT_DOUBLE_EQ(s.velocity(0), 0);
  // Half the response in, well under way; two responses in, settled.
  EXPECT_GT(s.value(0.225), 0.5);
  EXPECT_TRUE(s.settled(1.0));
  EXPECT_NEAR(s.value(1.0), 1, 1e-3);
  const double v = s.velocity(0.1);
  const double x = s.value(0.1);
  EXPECT_GT(v, 0);
  // The new target is set while the spring is moving. Position and velocity at 0.1 must match the
  // values read just before, which is what lets a flip reverse without a jerk.
  s.setTarget(0, 0.1);
  EXPECT_DOUBLE_EQ(s.value(0.1), x);
  EXPECT_DOUBLE_EQ(s.velocity(0.1), v);
  EXPECT_TRUE(s.settled(1.2));
  EXPECT_NEAR(s.value(1.2), 0, 1e-3);
}

TEST_F(ReviewSession, TheShareButtonSharesTheCardOnScreenAtTheClick) {
  env.addCards({"A", "B"});
  ReviewDeckView* view = openWindow();
  NativeSharePresenter& presenter = NativeSharePresenter::shared();
  // The spy has to exist before the click, since it records only signals sent after it was
  // connected.
  QSignalSpy presented(&presenter, &NativeSharePresenter::presented);
  // Moving to B first tells the card on screen apart from the first in the queue.
  view->showNextCard();
  control(*view, "shareButton")->click();
  ASSERT_EQ(presented.size(), 1);
  const ReviewCard* b = test::ReviewDeckTestEnv::card("B");
  EXPECT_EQ(presented[0][0].toString(), cardSharePayload(*b).text);
  EXPECT_EQ(presented[0][1].value<QImage>(), cardSharePayload(*b).image);
  // The menu is up; leave it without a choice.
  ASSERT_TRUE(test::waitUntil([&] { return presenter.picker() && presenter.picker()->isVisible(); }));
  // The presenter is shared and the fixture does not reset it, so the menu has to be closed, and
  // its panel gone, before the next test.
  presenter.picker()->close();
  EXPECT_TRUE(test::waitUntil([&] { return presenter.panel() == nullptr; }));
}
