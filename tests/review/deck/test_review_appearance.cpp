// Switching between light and dark while the review window is open redraws all
// of it at once: every screen then looks as it does in a window opened that way.
#include <QTest>
#include <gtest/gtest.h>

#include "ReviewDeckTestEnv.h"
#include "app/views/AppearanceMode.h"

using namespace gm;

namespace {

// The window in each state the test visits, grabbed after the events settle.
QList<QImage> visit(ReviewDeckView* view, QWidget* window, const std::function<void()>& between = {}) {
  QList<QImage> shots;
  const auto shot = [&] {
    if (between) between();
    test::spinFor(std::chrono::milliseconds(30));
    shots << window->grab().toImage();
  };
  view->setSelectedTab(0);
  view->startSession();
  if (view->isFlipped()) view->flipCard();
  shot();  // front
  view->flipCard();
  EXPECT_TRUE(test::waitUntil([&] { return !view->card()->isAnimating(); }));
  shot();  // back
  view->flipCard();
  EXPECT_TRUE(test::waitUntil([&] { return !view->card()->isAnimating(); }));
  view->setSelectedTab(1);
  shot();  // export
  view->setSelectedTab(0);
  return shots;
}

}  // namespace

TEST(ReviewAppearance, SwitchingWhileOpenLooksLikeOpeningInThatAppearance) {
  test::ReviewDeckTestEnv env;
  ReviewDeckStore::shared().addOrUpdateCard("bank", QString::fromUtf8("银行"), true, QString("zh-Hans"),
                                            DetectedDirection::EnglishToTarget);
  ReviewDeckStore::shared().addOrUpdateCard("house", "maison", true, QString("fr"), DetectedDirection::EnglishToTarget);
  for (const bool toDark : {true, false}) {
    SCOPED_TRACE(toDark ? "light to dark" : "dark to light");
    const AppearanceMode from = toDark ? AppearanceMode::light : AppearanceMode::dark;
    const AppearanceMode to = toDark ? AppearanceMode::dark : AppearanceMode::light;
    // Opened in the target appearance.
    AppearanceMode::apply(to);
    ReviewDeckWindowManager::shared().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ReviewDeckWindowManager::shared().window()));
    const QList<QImage> expected =
        visit(ReviewDeckWindowManager::shared().view(), ReviewDeckWindowManager::shared().window());
    ReviewDeckWindowManager::resetShared();

    // Opened in the other one, each state visited, then switched while open.
    AppearanceMode::apply(from);
    ReviewDeckWindowManager::shared().show();
    QWidget* window = ReviewDeckWindowManager::shared().window();
    ReviewDeckView* view = ReviewDeckWindowManager::shared().view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    visit(view, window);
    AppearanceMode::apply(to);
    const QList<QImage> switched = visit(view, window);
    ASSERT_EQ(switched.size(), expected.size());
    const char* names[] = {"front", "back", "export"};
    for (int i = 0; i < expected.size(); ++i) {
      const test::ImageDifference d = test::imageDifference(switched[i], expected[i]);
      EXPECT_EQ(d.count, 0) << names[i] << ": first at " << d.first.x() << "," << d.first.y();
      if (d.count) {
        switched[i].save(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots/review-deck-switched-%1-%2.png")
                             .arg(names[i], toDark ? "dark" : "light"));
      }
    }
    ReviewDeckWindowManager::resetShared();
  }
  AppearanceMode::apply(AppearanceMode::system);
}
