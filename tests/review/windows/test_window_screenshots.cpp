// Writes the statistics window (empty and filled) and the milestone window,
// light and dark, into build/screenshots/.
#include <QDir>
#include <QLocale>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "app/views/LookAndFeel.h"
#include "platform/core/UserDefaults.h"
#include "records/StoreTestEnv.h"
#include "review/LookupMilestoneManager.h"
#include "review/MilestoneCelebrationView.h"
#include "review/StatsView.h"

using namespace gm;

namespace {

// The flag dark goes into the file name and nothing else; the caller must already have applied
// that appearance. The event loop runs for 50 ms so that layout and painting can settle before the
// grab. The window is hidden again on return. A failed save is reported without ending the test,
// so later pictures are still written.
void save(QWidget& w, const QString& name, bool dark) {
  const QDir dir(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots"));
  QDir().mkpath(dir.path());
  w.show();
  test::spinFor(std::chrono::milliseconds(50));
  const QString file = dir.filePath(name + (dark ? "-dark.png" : "-light.png"));
  EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
  w.hide();
}

// The parameter is true for dark. The store environment is a member, so it exists before SetUp and
// outlives TearDown.
class WindowScreenshots : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // A fixed default locale keeps text formatted with it the same whatever the machine's
    // settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    AppearanceMode::apply(GetParam() ? AppearanceMode::dark : AppearanceMode::light);
  }
  // Both settings are process-wide and would otherwise carry over into later tests.
  void TearDown() override {
    AppearanceMode::apply(AppearanceMode::system);
    QLocale::setDefault(QLocale::system());
  }
  test::StoreTestEnv env;
};

}  // namespace

TEST_P(WindowScreenshots, Stats) {
  const bool dark = GetParam();
  // Stops here if the appearance did not take, rather than saving light pictures under dark names.
  ASSERT_EQ(look::isDarkAppearance(), dark);
  const Calendar calendar(2, 4);
  {
    // The empty window comes first because the stores are shared and get filled below. The scope
    // destroys this view and counter before that happens.
    LookupMilestoneManager counter(&UserDefaults::standard(), {});
    StatsView view(UsageEventStore::shared(), ReviewDeckStore::shared(), ConfusionLogStore::shared(), counter,
                   calendar);
    save(view, "stats-empty", dark);
  }
  // Lookups on each of the last four days: a four-day streak.
  const Date now = dateNow();
  test::FixedClock clock(now);
  // Runs from the oldest day to today, with 4, 3, 2 and 1 lookups, ten in all. The clock ends at
  // now, where it stays for the rest of the test.
  for (int day = 3; day >= 0; --day) {
    clock.set(now - 86400.0 * day);
    for (int i = 0; i <= day; ++i) UsageEventStore::shared().record(UsageEventType::Lookup);
  }
  auto& deck = ReviewDeckStore::shared();
  for (const char* w : {"house", "tree", "serendipity", "dog", "cat"})
    deck.addOrUpdateCard(w, "x", true, QStringLiteral("fr"), DetectedDirection::EnglishToTarget);
  // Cards are picked by position, so which word gets which status depends on the order the deck
  // keeps. The other three keep the status they were added with.
  deck.setStatus(CardStatus::KnowIt, deck.cards()[0].id);
  deck.setStatus(CardStatus::ReviewAgain, deck.cards()[1].id);
  for (int i = 0; i < 7; ++i) ConfusionLogStore::shared().record("serendipity", "sérendipité", std::nullopt);
  // Written straight into the defaults under the manager's key, before the manager is made, so the
  // total need not match the ten lookups above.
  UserDefaults::standard().setInteger(LookupMilestoneManager::kCountKey, 1234);
  LookupMilestoneManager counter(&UserDefaults::standard(), {});
  StatsView view(UsageEventStore::shared(), ReviewDeckStore::shared(), ConfusionLogStore::shared(), counter, calendar);
  save(view, "stats-filled", dark);
  // The whole scrolled content, to see the cards below the fold.
  view.show();
  test::spinFor(std::chrono::milliseconds(50));
  QWidget* content = view.widget();
  // The width stays as the window laid it out; the height grows to the size hint, so the grab
  // takes in what the viewport would cut off.
  content->resize(content->width(), content->sizeHint().height());
  EXPECT_TRUE(content->grab().save(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots/stats-filled-content") +
                                   (dark ? "-dark.png" : "-light.png")));
  view.hide();
}

TEST_P(WindowScreenshots, Milestone) {
  const bool dark = GetParam();
  MilestoneCelebrationView view({1000, "serendipity", "sérendipité", "fr", DetectedDirection::EnglishToTarget});
  save(view, "milestone", dark);
  MilestoneCelebrationView small({25, "cat", "chat", "fr", DetectedDirection::EnglishToTarget});
  save(small, "milestone-25", dark);
}

// Bool() gives false and true, so each TEST_P runs once light and once dark. The file suffix keeps
// the two runs from overwriting each other.
INSTANTIATE_TEST_SUITE_P(LightAndDark, WindowScreenshots, ::testing::Bool());

// Switched between light and dark while open, each window looks as it does
// opened in the new appearance.
TEST(WindowAppearance, StatsAndMilestoneFollowASwitchAtOnce) {
  // This test does not use the fixture, so it sets the locale and the stores itself and resets
  // locale and appearance at the end.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  test::StoreTestEnv env;
  const Calendar calendar(2, 4);
  ReviewDeckStore::shared().addOrUpdateCard("house", "maison", true, QStringLiteral("fr"),
                                            DetectedDirection::EnglishToTarget);
  LookupMilestoneManager counter(&UserDefaults::standard(), {});
  // Unlike save, this leaves the window shown, so the appearance can change while it is open.
  const auto grabOf = [](QWidget& w) {
    w.show();
    test::spinFor(std::chrono::milliseconds(50));
    return w.grab().toImage();
  };
  for (const bool toDark : {true, false}) {
    const AppearanceMode from = toDark ? AppearanceMode::light : AppearanceMode::dark;
    const AppearanceMode to = toDark ? AppearanceMode::dark : AppearanceMode::light;
    // The reference is a window built and grabbed in the target appearance, then destroyed. The
    // second window is built in the other appearance and switched while shown. Both come from make
    // with the same data, so a difference points to something the switch left behind.
    const auto check = [&](const std::function<std::unique_ptr<QWidget>()>& make, const char* what) {
      AppearanceMode::apply(to);
      auto fresh = make();
      const QImage expected = grabOf(*fresh);
      fresh.reset();
      AppearanceMode::apply(from);
      auto open = make();
      // The image is thrown away; the call is here to show and paint the window in the old
      // appearance before the switch.
      grabOf(*open);
      AppearanceMode::apply(to);
      const test::ImageDifference d = test::imageDifference(grabOf(*open), expected);
      // No pixel may differ. The switched window has just the 50 ms inside grabOf to restyle
      // itself.
      EXPECT_EQ(d.count, 0) << what << (toDark ? " to dark" : " to light") << ": first at " << d.first.x() << ","
                            << d.first.y();
    };
    check([&] {
      return std::make_unique<StatsView>(UsageEventStore::shared(), ReviewDeckStore::shared(),
                                         ConfusionLogStore::shared(), counter, calendar);
    }, "stats");
    check([] {
      return std::make_unique<MilestoneCelebrationView>(
          LookupMilestone{25, "cat", "chat", "fr", DetectedDirection::EnglishToTarget});
    }, "milestone");
  }
  AppearanceMode::apply(AppearanceMode::system);
  QLocale::setDefault(QLocale::system());
}
