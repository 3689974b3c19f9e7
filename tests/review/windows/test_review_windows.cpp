/*
 * Runs the statistics and milestone windows as real widgets on top of the shared stores. A fixture
 * fixes the locale and the clock, tests put events, cards and log entries into the stores, and
 * labels are then read back by object name. StatsView is tested directly with a Monday-first
 * calendar, and its window through the manager. The milestone tests follow a celebration from the
 * counter to its window and on to the share menu. Window activation and deletion arrive through
 * events, so those checks wait or flush the queue first.
 */
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "app/views/StyledText.h"
#include "platform/core/UserDefaults.h"
#include "records/StoreTestEnv.h"
#include "review/LookupMilestoneManager.h"
#include "review/MilestoneCelebrationView.h"
#include "review/MilestoneWindowManager.h"
#include "review/NativeSharePresenter.h"
#include "review/StatsView.h"
#include "review/StatsWindowManager.h"

using namespace gm;
using namespace std::chrono_literals;

namespace {

// Restores the previous default locale when destroyed. As a fixture member it covers the whole
// test body and TearDown.
class ScopedLocale {
 public:
  explicit ScopedLocale(const QLocale& l) : saved_(QLocale()) { QLocale::setDefault(l); }
  ~ScopedLocale() { QLocale::setDefault(saved_); }

 private:
  QLocale saved_;
};

// A local wall-clock time (the stores count days in the system time zone).
Date local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  // With no zone given, QDateTime uses the system's local time, which matches how the stores
  // divide days.
  return dateFromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

// Returns a marker for an absent label, so that a label that was not built differs from one with
// empty text, and tests can expect its absence.
QString text(const QWidget* root, const QString& name) {
  const auto* t = root->findChild<StyledText*>(name);
  return t ? t->text() : QStringLiteral("<none>");
}

// Counts only visible windows, so one that is closed but not yet deleted is left out.
QStringList windowsTitled(const QString& title) {
  QStringList out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == title) out << w->objectName();
  return out;
}

// Members are built from top to bottom and destroyed in reverse, so `env` is in place before the
// locale and clock and outlasts them.
struct Windows : ::testing::Test {
  test::StoreTestEnv env;
  ScopedLocale locale{QLocale(QLocale::English, QLocale::UnitedStates)};
  test::FixedClock clock{local(2026, 12, 16, 12)};  // a Wednesday
  // The calendar the week rules come from in these tests: weeks start on Monday.
  Calendar monday{2, 4};

  // Runs before the members are destroyed, so windows close while the environment and clock still
  // exist.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isWindow() && w->isVisible()) w->close();
    // No event loop is running here, so deletions queued by the closing windows must be flushed by
    // hand. Otherwise they would be left pending for the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The event is stamped from the clock, so the clock is moved first. It stays at `when`, and a
  // caller that needs another "now" must set it again afterwards.
  void record(UsageEventType type, Date when) {
    clock.set(when);
    UsageEventStore::shared().record(type);
  }
};

// The row part of the label names, which have the form card/row, as in "Lookups/Today".
const QStringList kPeriods{"Today", "This Week", "This Month", "All Time"};

}  // namespace

TEST_F(Windows, EmptyStoresShowZerosAndNoHighlights) {
  LookupMilestoneManager counter(&UserDefaults::standard(), {});
  StatsView view(UsageEventStore::shared(), ReviewDeckStore::shared(), ConfusionLogStore::shared(), counter, monday);
  EXPECT_EQ(view.size(), QSize(360, 460));
  for (const QString card : {"Lookups", "Cards Reviewed"})
    for (const QString& row : kPeriods) EXPECT_EQ(text(&view, card + "/" + row), "0") << card.toStdString();
  EXPECT_EQ(text(&view, "Lookups/Active Days"), "0");
  EXPECT_EQ(text(&view, "Cards Reviewed/Active Days"), "<none>") << "only the lookups card counts days";
  for (const QString row : {"New", "Know It", "Review Again", "Total"})
    EXPECT_EQ(text(&view, "Flashcards/" + row), "0");
  EXPECT_EQ(text(&view, "Lookup Milestones/Successful word lookups"), "0");
  auto* bar = view.findChild<QProgressBar*>("milestoneProgress");
  ASSERT_NE(bar, nullptr);
  // With a count of 0 the bar stands at its minimum, but it must still exist because a next
  // milestone, 25, lies ahead.
  EXPECT_EQ(bar->value(), bar->minimum());
  EXPECT_EQ(text(&view, "milestoneCaption"), "25 until your next milestone");
  // With no streak and no log entry the card is not built at all, rather than built and hidden.
  EXPECT_EQ(view.findChild<QWidget*>("highlightsCard"), nullptr);
}

TEST_F(Windows, NumbersComeFromTheStoresAndFollowThem) {
  // Lookups last month, on Monday, one second before today and at today's very
  // start (a three-day streak); two reviews today.
  record(UsageEventType::Lookup, local(2026, 11, 20, 10));
  // 14 December 2026 is a Monday, the first day of the week in use. The four lookups therefore
  // give 1 for today, 3 for the week, 3 for the month and 4 for all time, on 4 different days.
  record(UsageEventType::Lookup, local(2026, 12, 14, 8));
  record(UsageEventType::Lookup, local(2026, 12, 15, 23, 59, 59));
  record(UsageEventType::Lookup, local(2026, 12, 16));
  auto& deck = ReviewDeckStore::shared();
  for (const char* w : {"house", "tree", "dog", "cat"})
    deck.addOrUpdateCard(w, "x", true, QStringLiteral("fr"), DetectedDirection::EnglishToTarget);
  clock.set(local(2026, 12, 16, 11));
  // Each status change also records a review at the clock's time, which is where the 2 under
  // "Cards Reviewed" comes from. Two of the four cards stay New.
  deck.setStatus(CardStatus::KnowIt, deck.cards()[1].id);  // records a review
  deck.setStatus(CardStatus::ReviewAgain, deck.cards()[2].id);
  for (int i = 0; i < 3; ++i) ConfusionLogStore::shared().record("house", "maison", std::nullopt);
  ConfusionLogStore::shared().record("tree", "arbre", std::nullopt);
  clock.set(local(2026, 12, 16, 12));

  // Seeded before the counter is built. This count is kept apart from the usage events: it shows
  // 30 beside 4 lookups, and the next milestone of 100 leaves 70 to go.
  UserDefaults::standard().setInteger(LookupMilestoneManager::kCountKey, 30);
  LookupMilestoneManager counter(&UserDefaults::standard(), {});
  StatsView view(UsageEventStore::shared(), ReviewDeckStore::shared(), ConfusionLogStore::shared(), counter, monday);

  const std::pair<QString, QString> expected[] = {
      {"Lookups/Today", "1"},          {"Lookups/This Week", "3"},       {"Lookups/This Month", "3"},
      {"Lookups/All Time", "4"},       {"Lookups/Active Days", "4"},     {"Cards Reviewed/Today", "2"},
      {"Cards Reviewed/All Time", "2"}, {"Flashcards/New", "2"},         {"Flashcards/Know It", "1"},
      {"Flashcards/Review Again", "1"}, {"Flashcards/Total", "4"},
      {"Lookup Milestones/Successful word lookups", "30"}, {"milestoneCaption", "70 until your next milestone"},
      {"streakHighlight", "3-day lookup streak"},  {"mostLookedUpHighlight", "Most looked up: \"house\" (3×)"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(text(&view, name), value) << name.toStdString();

  // Every store change redraws at once.
  record(UsageEventType::Lookup, local(2026, 12, 16, 13));
  // Read with no refresh and no event processing in between, so the store's change must reach the
  // view within the call that made it.
  EXPECT_EQ(text(&view, "Lookups/Today"), "2");
  deck.removeCard(deck.cards()[0].id);
  EXPECT_EQ(text(&view, "Flashcards/Total"), "3");
  ConfusionLogStore::shared().record("tree", "arbre", std::nullopt);
  ConfusionLogStore::shared().record("tree", "arbre", std::nullopt);
  ConfusionLogStore::shared().record("tree", "arbre", std::nullopt);
  // "tree" had one entry and gains three, and its 4 overtakes the 3 of "house".
  EXPECT_EQ(text(&view, "mostLookedUpHighlight"), "Most looked up: \"tree\" (4×)");
  // Only the milestone count rises, to 31, leaving 69. No lookup event is added, as the week's
  // total of 4 further down confirms: three earlier ones plus the one at 13:00.
  counter.recordSuccessfulLookup("a", "b", "fr", DetectedDirection::EnglishToTarget);
  EXPECT_EQ(text(&view, "Lookup Milestones/Successful word lookups"), "31");
  EXPECT_EQ(text(&view, "milestoneCaption"), "69 until your next milestone");
  // "Today" moves on only with the next redraw, taken at its own time.
  clock.set(local(2026, 12, 17, 9));
  // Moving the clock is not a store change, so nothing redraws the view until it is asked to. The
  // 17th is a new day in the same week, so today falls to 0 and the week keeps its 4.
  view.refresh();
  EXPECT_EQ(text(&view, "Lookups/Today"), "0");
  EXPECT_EQ(text(&view, "Lookups/This Week"), "4");
}

TEST_F(Windows, HighlightsCardRules) {
  LookupMilestoneManager counter(&UserDefaults::standard(), {});
  // One lookup today: streak 1; a log entry seen once: the header alone.
  record(UsageEventType::Lookup, local(2026, 12, 16, 9));
  ConfusionLogStore::shared().record("house", "maison", std::nullopt);
  StatsView view(UsageEventStore::shared(), ReviewDeckStore::shared(), ConfusionLogStore::shared(), counter, monday);
  // The card's presence and its two lines are separate decisions: a single log entry is enough for
  // the card, but a streak of 1 and a word seen once are each too little for a line.
  EXPECT_NE(view.findChild<QWidget*>("highlightsCard"), nullptr);
  EXPECT_EQ(view.findChild<QWidget*>("streakHighlight"), nullptr);
  EXPECT_EQ(view.findChild<QWidget*>("mostLookedUpHighlight"), nullptr);
}

TEST_F(Windows, PastTheLastMilestoneThereIsNoProgressBar) {
  // Must be stored before the counter and view are built. At 5000 no next milestone remains.
  UserDefaults::standard().setInteger(LookupMilestoneManager::kCountKey, 5000);
  LookupMilestoneManager counter(&UserDefaults::standard(), {});
  StatsView view(UsageEventStore::shared(), ReviewDeckStore::shared(), ConfusionLogStore::shared(), counter, monday);
  EXPECT_EQ(text(&view, "Lookup Milestones/Successful word lookups"), "5,000");
  EXPECT_EQ(text(&view, "milestoneCaption"), "Every lookup is part of the practice.");
  // Searches by type without a name, so a progress bar anywhere in the view would fail the check.
  EXPECT_EQ(view.findChild<QProgressBar*>(), nullptr);
}

TEST_F(Windows, StatsWindowIsReusedWhileOpenAndRebuiltAfterClosing) {
  auto& manager = StatsWindowManager::shared();
  manager.show();
  // QPointer turns null when the widget is destroyed, which lets the test see the release further
  // down without touching freed memory.
  QPointer<QWidget> first = manager.window();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "Usage Stats");
  EXPECT_EQ(first->size(), QSize(360, 460));
  // Equal minimum and maximum sizes are what fix the window's size.
  EXPECT_EQ(first->minimumSize(), first->maximumSize()) << "not resizable";
  EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(first->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  // The window system grants activation through events, so it cannot be expected as soon as show()
  // returns.
  EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == first; }));
  auto* view = first->findChild<StatsView*>();
  ASSERT_NE(view, nullptr);
  // The manager gives its view the user's current calendar, unlike the tests above, which pass a
  // Monday-first one.
  EXPECT_EQ(view->calendar().firstWeekday(), Calendar::current().firstWeekday());

  manager.show();
  // A window that is already open must be kept: the same pointer means no second window was built.
  EXPECT_EQ(manager.window(), first.data());

  first->close();
  manager.show();
  QPointer<QWidget> second = manager.window();
  // Compared while the closed window's deletion may still be pending. Either `first` is alive at
  // another address or it is already null, so a reused address cannot confuse the check.
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->isVisible());
  // Deferred deletions posted outside any event loop wait for one; the product posts them inside.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first) << "the closed window is released";

  second->showMinimized();
  ASSERT_TRUE(second->isMinimized());
  // A minimised window is not reused. The next show() gives a different window that is visible and
  // not minimised.
  manager.show();
  EXPECT_NE(manager.window(), second.data());
  EXPECT_TRUE(manager.window()->isVisible());
  EXPECT_FALSE(manager.window()->isMinimized());
}

// Unlike the statistics window, a second milestone does not reuse or replace the first. The
// manager's window() then answers with the newest, so each pointer must be taken right after its
// own show().
TEST_F(Windows, EachMilestoneOpensItsOwnWindowAndNotNowClosesTheKeyOne) {
  auto& manager = MilestoneWindowManager::shared();
  manager.show({25, "house", "maison", "fr", DetectedDirection::EnglishToTarget});
  QPointer<QWidget> first = manager.window();
  manager.show({100, "tree", "arbre", "fr", DetectedDirection::EnglishToTarget});
  QPointer<QWidget> second = manager.window();
  ASSERT_TRUE(first && second);
  ASSERT_NE(first, second);
  EXPECT_EQ(windowsTitled("Lookup Milestone").size(), 2);
  for (QWidget* w : {first.data(), second.data()}) {
    EXPECT_EQ(w->size(), QSize(390, 360));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  }
  // Both windows hold children with the same object names, so every search starts from one
  // particular window.
  EXPECT_EQ(first->findChild<QLabel*>("milestoneHeadline")->text(), "25 lookups!");
  EXPECT_EQ(second->findChild<QLabel*>("milestoneHeadline")->text(), "100 lookups!");
  EXPECT_EQ(first->findChild<QLabel*>("milestoneSource")->text(), "house");
  EXPECT_EQ(first->findChild<QLabel*>("milestoneTranslation")->text(), "maison");
  EXPECT_EQ(first->findChild<QLabel*>("milestoneCaption")->text(),
            "You’re turning everyday computer use into language practice.");
  ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == second; })) << "the newest is in front";

  // "Not Now" closes the window that has the keyboard, leaving the other open.
  first->activateWindow();
  // The click must wait until the first window is active, because "Not Now" acts on the window
  // with the keyboard and the second was in front until now.
  ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == first; }));
  QTest::mouseClick(first->findChild<QPushButton*>("notNowButton"), Qt::LeftButton);
  // Waits for the window to be deleted, not merely hidden; only then does the pointer become null.
  EXPECT_TRUE(test::waitUntil([&] { return !first; }));
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->isVisible());
  // Closing the older window must not make the manager let go of the newer one.
  EXPECT_EQ(manager.window(), second.data());
}

TEST_F(Windows, ShareMilestoneSharesThePayloadBuiltAtTheClick) {
  MilestoneWindowManager::shared().show({1000, "hello", "bonjour", "fr", DetectedDirection::EnglishToTarget});
  QWidget* window = MilestoneWindowManager::shared().window();
  auto* share = window->findChild<QPushButton*>("shareMilestoneButton");
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(share->text(), "Share Milestone");
  EXPECT_FALSE(share->icon().isNull());
  auto& presenter = NativeSharePresenter::shared();
  // The spy has to be connected before the click, since the signal is expected by the time the
  // click returns and would otherwise go unrecorded.
  QSignalSpy presented(&presenter, &NativeSharePresenter::presented);
  QTest::mouseClick(share, Qt::LeftButton);
  ASSERT_EQ(presented.size(), 1);
  const QString text = presented.first().at(0).toString();
  // "1,000" relies on the fixture's US locale. Only the opening lines are compared, as the rest of
  // the share text is not checked here.
  EXPECT_TRUE(text.startsWith("I just reached 1,000 lookups with Glossmere!\n"
                              "Did you know “hello” in French is “bonjour”?\n"))
      << text.toStdString();
  // Taken before waiting, because the menu may not be visible yet. The weak pointer keeps the wait
  // from reading a menu that has gone.
  QPointer<QMenu> menu = presenter.picker();
  ASSERT_TRUE(test::waitUntil([&] { return menu && menu->isVisible(); }));
  menu->hide();
  // Hiding the menu must also make the presenter drop it, and that happens through events. Waiting
  // here leaves no picker behind for a later test.
  EXPECT_TRUE(test::waitUntil([&] { return !presenter.picker(); }));
}

TEST_F(Windows, TheTwentyFifthSuccessfulLookupOpensTheCelebration) {
  auto& counter = LookupMilestoneManager::shared();
  // The counter is shared by the whole process and can only be stepped upwards here, so once it
  // has reached 25 this crossing cannot be repeated.
  if (counter.successfulLookupCount() >= 25) GTEST_SKIP() << "the process already counted past 25";
  // May be null or a window from an earlier test. Later checks compare against it rather than
  // expecting null.
  QWidget* before = MilestoneWindowManager::shared().window();
  // Stops one short of the milestone, at 24, from whatever count the process has reached. None of
  // these lookups may open a window.
  while (counter.successfulLookupCount() < 24)
    counter.recordSuccessfulLookup("cat", "chat", "fr", DetectedDirection::EnglishToTarget);
  EXPECT_EQ(MilestoneWindowManager::shared().window(), before);
  counter.recordSuccessfulLookup("dog", "chien", "fr", DetectedDirection::EnglishToTarget);
  // Read with no waiting, so the window must be opened inside the call that records the 25th
  // lookup.
  QWidget* window = MilestoneWindowManager::shared().window();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window, before);
  EXPECT_TRUE(window->isVisible()) << "shown before the lookup's recording returns";
  EXPECT_EQ(window->findChild<QLabel*>("milestoneHeadline")->text(), "25 lookups!");
  // The celebration shows the lookup that reached the milestone, "dog", and not one of the "cat"
  // lookups that led up to it.
  EXPECT_EQ(window->findChild<QLabel*>("milestoneSource")->text(), "dog");
}
