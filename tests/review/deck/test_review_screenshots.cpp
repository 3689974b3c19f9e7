// Writes a PNG of each screen of the review window, both faces of the card
// included, light and dark, into build/screenshots/, and checks what each shows.
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include "ReviewDeckTestEnv.h"
#include "app/views/AppearanceMode.h"

using namespace gm;
using Screen = ReviewDeckView::Screen;

namespace {

// Runs the same walk through the window once per appearance, true for dark and false for light.
// SetUp applies the mode before the test builds its window, save() puts it in the file name, and
// TearDown hands the mode back to the system so that later tests do not inherit it.
class ReviewScreenshots : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AppearanceMode::apply(GetParam() ? AppearanceMode::dark : AppearanceMode::light); }
  void TearDown() override { AppearanceMode::apply(AppearanceMode::system); }

  // Lets the event loop run for 30 ms first, so that pending layout and painting reach the grab. A
  // wrong size or a failed write is recorded, but the remaining screens are still saved.
  void save(QWidget* window, const QString& name) {
    const QDir dir(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots"));
    QDir().mkpath(dir.path());
    test::spinFor(std::chrono::milliseconds(30));
    const QImage image = window->grab().toImage();
    // A grab is in device pixels: at a ratio of 2 it measures 760 x 860, which divides back to 380
    // x 430.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(380, 430));
    const QString file = dir.filePath("review-deck-" + name + (GetParam() ? "-dark.png" : "-light.png"));
    EXPECT_TRUE(image.save(file)) << file.toStdString();
  }

  test::ReviewDeckTestEnv env;
};

// How far the card area's pixels differ between two grabs.
int changedPixels(const QImage& a, const QImage& b) {
  // Samples every second pixel in both directions, so a count of 200 stands for roughly 800
  // pixels. The smaller width and height bound the loops when the sizes differ.
  int n = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); y += 2)
    for (int x = 0; x < std::min(a.width(), b.width()); x += 2)
      if (a.pixel(x, y) != b.pixel(x, y)) ++n;
  return n;
}

}  // namespace

TEST_P(ReviewScreenshots, EveryScreenAndBothFaces) {
  ReviewDeckWindowManager::shared().show();
  QWidget* window = ReviewDeckWindowManager::shared().window();
  ReviewDeckView* view = ReviewDeckWindowManager::shared().view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_EQ(view->currentScreen(), Screen::Empty);
  save(window, "empty");

  ReviewDeckStore::shared().addOrUpdateCard("serendipity", QString::fromUtf8("sérendipité"), true, QString("fr"),
                                            DetectedDirection::EnglishToTarget);
  ReviewDeckStore::shared().addOrUpdateCard("bank", QString::fromUtf8("银行"), true, QString("zh-Hans"),
                                            DetectedDirection::EnglishToTarget);
  ReviewDeckStore::shared().addOrUpdateCard("The weather is lovely today, isn't it?",
                                            QString::fromUtf8("Il fait très beau aujourd’hui, n’est-ce pas ?"), false,
                                            QString("fr"), DetectedDirection::EnglishToTarget);
  // The first card started a session of its own; take in all three.
  view->startSession();
  // Stops here if a card is missing, since the steps below rely on the order of the three.
  ASSERT_EQ(view->queue().size(), 3u);
  save(window, "front");
  const QImage front = view->card()->grab().toImage();
  view->flipCard();
  // Without this wait the picture would catch the card in mid-turn.
  ASSERT_TRUE(test::waitUntil([&] { return !view->card()->isAnimating(); }));
  save(window, "back");
  EXPECT_GT(changedPixels(front, view->card()->grab().toImage()), 200);

  // Mid-flip, edge-on: most of the card is gone.
  view->flipCard();
  // The card turns back from 180 towards 0 and is edge-on at 90, so just under 100 is the moment
  // to grab it.
  ASSERT_TRUE(test::waitUntil([&] { return view->card()->rotation() < 100; }, std::chrono::milliseconds(2000)));
  save(window, "flipping");
  ASSERT_TRUE(test::waitUntil([&] { return !view->card()->isAnimating(); }));

  view->showNextCard();
  view->flipCard();
  ASSERT_TRUE(test::waitUntil([&] { return !view->card()->isAnimating(); }));
  ASSERT_TRUE(view->card()->faces().readingAid.has_value());
  save(window, "back-reading-aid");

  view->showNextCard();
  save(window, "front-passage");

  // This is the last card of the queue, so one verdict completes the session although the other
  // two had none.
  view->answer(CardStatus::KnowIt);
  ASSERT_EQ(view->currentScreen(), Screen::Completion);
  save(window, "complete");

  // The Export tab: CSV, Anki with its caption, and nothing passing.
  view->setSelectedTab(1);
  save(window, "export");
  view->findChild<QAbstractButton*>("ankiFormat")->click();
  save(window, "export-anki");
  for (const char* name : {"includeNew", "includeKnowIt", "includeReviewAgain"})
    view->findChild<QAbstractButton*>(name)->click();
  save(window, "export-none");
}

// The generator's order gives false first, and the lambda turns the values into the test name
// endings Light and Dark.
INSTANTIATE_TEST_SUITE_P(LightAndDark, ReviewScreenshots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });
