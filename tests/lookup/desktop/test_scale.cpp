// A device pixel ratio of 2 (QT_SCALE_FACTOR=2 on a 1920 x 1080 screen, no
// compositor): the cards keep their sizes in points, are drawn at device
// resolution and keep their rounded shape, and the screen strip is the Part's
// 600 x 72 points in device pixels.
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include "Desktop.h"
#include "PanelPixels.h"
#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "lookup/HoverOverlayWindow.h"
#include "lookup/ScreenTextRecognizer.h"
#include "lookup/TranslationOverlayWindow.h"
#include "platform/panels/CompositingManager.h"

using namespace gm;
using namespace gm::test;
using namespace std::chrono_literals;

const DesktopSetup gm::test::kDesktop{QStringLiteral("1920x1080"), {}, "2"};

namespace {

void showAndWait(OverlayPanel& panel) {
  panel.orderFrontRegardless();
  ASSERT_TRUE(waitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }, 3000ms));
  spinFor(300ms);
}

// Of the neighbouring pixels that differ, the share that lie inside one aligned
// 2 x 2 block: a card drawn at 1x and scaled up changes colour only between
// blocks (none), one drawn at device resolution about as often inside as between.
double edgesInsideBlocks(const QImage& image) {
  int inside = 0, all = 0;
  for (int y = 0; y + 1 < image.height(); ++y)
    for (int x = 0; x + 1 < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (p != image.pixel(x + 1, y)) {
        ++all;
        inside += x % 2 == 0;
      }
      if (p != image.pixel(x, y + 1)) {
        ++all;
        inside += y % 2 == 0;
      }
    }
  return all ? double(inside) / all : 0;
}

}  // namespace

TEST(Scale2, TheScreenHasTwoDevicePixelsAPoint) {
  EXPECT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
  EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 960, 540));
}

TEST(Scale2, CardsKeepTheirSizesInPointsAndAreDrawnAtDeviceResolution) {
  ScopedHome home;
  AppearanceMode::apply(AppearanceMode::light);
  ColouredWindow backdrop(QRect(0, 0, 1920, 1080), Qt::white);
  HoverOverlayWindow word;
  word.showCard(HoverOverlayView(HoverOverlayView::State::lookup("book", "livre", "from the dictionary"),
                                 QStringLiteral("EN \u2192 FR"), "n.", {}, {}, [] {}));
  word.position(QPointF(100, 400));
  TranslationOverlayWindow passage(TranslationOverlayView("The weather is lovely today.", "Il fait beau aujourd\u2019hui.",
                                                          std::nullopt, QStringLiteral("Live"), true,
                                                          QStringLiteral("EN \u2192 FR")),
                                   120);
  passage.position(QPointF(450, 300));
  // The word card's size in points, as measured here; the passage card's is the Part's.
  const QSizeF wordSize = HoverOverlayWindow::fittingSize(word.rootView());
  EXPECT_GE(wordSize.width(), HoverOverlayWindow::kMinWidth);
  EXPECT_LE(wordSize.width(), HoverOverlayWindow::kMaxWidth);
  EXPECT_EQ(passage.frame().size(), QSizeF(420, 120));
  struct Shown {
    const char* name;
    OverlayPanel* panel;
  } shown[] = {{"word", &word}, {"passage", &passage}};
  for (const Shown& s : shown) {
    showAndWait(*s.panel);
    const QRectF points = screen::rectToQt(s.panel->frame());
    const QRect native = nativeGeometry(uint32_t(s.panel->winId()));
    // Twice the points in device pixels, at twice the offset from the screen's origin.
    EXPECT_EQ(native, QRect((points.topLeft() * 2).toPoint(), (points.size() * 2).toSize())) << s.name;
    const QRect area = native.adjusted(-16, -16, 16, 16);
    const QImage image = rootPixels(area);
    saveScreenshot(image, QStringLiteral("desktop-%1-scale2-light").arg(s.name));
    EXPECT_GT(edgesInsideBlocks(image), 0.3) << s.name;
    // The shape mask follows the rounded card in device pixels too.
    int dark = 0;
    forEachPixelAround(image, QRectF(native.translated(-area.topLeft())), 2 * overlay::kCornerRadius, 2.5,
                       [&](QPoint, QRgb c) { dark += darkestChannel(c) < 250; });
    EXPECT_EQ(dark, 0) << s.name;
  }
  AppearanceMode::apply(AppearanceMode::system);
}

// With a compositing manager the shadow margin comes back, in device pixels, and
// blends over the desktop.
TEST(Scale2, ShadowOfACompositedCardBlendsInDevicePixels) {
  ScopedHome home;
  AppearanceMode::apply(AppearanceMode::light);
  ColouredWindow backdrop(QRect(0, 0, 1920, 1080), Qt::white);
  QProcess compositor;
  compositor.start(QStringLiteral("xcompmgr"), {});
  ASSERT_TRUE(compositor.waitForStarted(3000));
  ASSERT_TRUE(waitUntil([] { return panels::CompositingManager::shared().isActive(); }, 5000ms));
  {
    HoverOverlayWindow word;
    word.showCard(HoverOverlayView(HoverOverlayView::State::lookup("book", "livre"), QStringLiteral("EN \u2192 FR")));
    word.position(QPointF(100, 400));
    showAndWait(word);
    spinFor(300ms);
    const QRectF points = screen::rectToQt(word.frame());
    const QRect card((points.topLeft() * 2).toPoint(), (points.size() * 2).toSize());
    const QMargins m = overlay::shadowMargins();
    EXPECT_EQ(nativeGeometry(uint32_t(word.winId())), card.adjusted(-2 * m.left(), -2 * m.top(), 2 * m.right(), 2 * m.bottom()));
    const QRect area = card.adjusted(-40, -40, 40, 40);
    const QImage image = rootPixels(area);
    saveScreenshot(image, QStringLiteral("desktop-word-scale2-compositor-light"));
    int dark = 0, shaded = 0;
    forEachPixelAround(image, QRectF(card.translated(-area.topLeft())), 2 * overlay::kCornerRadius, 2.5,
                       [&](QPoint, QRgb c) {
                         dark += darkestChannel(c) < 180;
                         shaded += darkestChannel(c) < 250;
                       });
    EXPECT_EQ(dark, 0);
    EXPECT_GT(shaded, 400);
  }
  compositor.terminate();
  compositor.waitForFinished(3000);
  ASSERT_TRUE(waitUntil([] { return !panels::CompositingManager::shared().isActive(); }, 5000ms));
  AppearanceMode::apply(AppearanceMode::system);
}

TEST(Scale2, ScreenStripIsSixHundredBySeventyTwoPointsInDevicePixels) {
  // Red left of the screen's middle, blue right of it, in device pixels.
  ColouredWindow left(QRect(0, 0, 960, 1080), QColor(220, 30, 30));
  ColouredWindow right(QRect(960, 0, 960, 1080), QColor(30, 30, 220));
  std::optional<std::optional<QImage>> got;
  // The middle of the screen in points: (480, 270), from the bottom-left corner.
  ScreenTextRecognizer::captureImageAroundCursor(480, 270, [&](std::optional<QImage> image) { got = image; });
  ASSERT_TRUE(waitUntil([&] { return got.has_value(); }, 3000ms));
  ASSERT_TRUE(got->has_value());
  const QImage& image = **got;
  EXPECT_EQ(image.size(), QSize(1200, 144));
  EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);
  // The strip is centred on the pointer's device pixel.
  EXPECT_GT(qRed(image.pixel(598, 72)), 150);
  EXPECT_GT(qBlue(image.pixel(602, 72)), 150);
  EXPECT_GT(qRed(image.pixel(2, 2)), 150);
  EXPECT_GT(qBlue(image.pixel(1197, 141)), 150);
}
