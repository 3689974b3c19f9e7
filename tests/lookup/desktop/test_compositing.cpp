// The overlay panels with and without a compositing manager, read back from the
// root window of a private display: without one nothing but the rounded card
// may show; with one (xcompmgr, started here) the shadow blends over the desktop.
#include <QProcess>
#include <QWindow>
#include <gtest/gtest.h>

#include "Desktop.h"
#include "PanelPixels.h"
#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "app/views/LookAndFeel.h"
#include "lookup/HoverOverlayWindow.h"
#include "lookup/TranslationOverlayWindow.h"
#include "platform/panels/CompositingManager.h"

using namespace gm;
using namespace gm::test;
using namespace std::chrono_literals;

const DesktopSetup gm::test::kDesktop{QStringLiteral("1280x800"), {}, {}};

namespace {

const QRect kBackdrop(0, 0, 1280, 800);

struct Panels {
  HoverOverlayWindow word;
  TranslationOverlayWindow passage{
      TranslationOverlayView("The weather is lovely today.", "Il fait beau aujourd\u2019hui.", std::nullopt,
                             QStringLiteral("Live"), true, QStringLiteral("EN \u2192 FR")),
      120};

  Panels() {
    word.showCard(HoverOverlayView(HoverOverlayView::State::lookup("book", "livre", "from the dictionary"),
                                   QStringLiteral("EN \u2192 FR"), "n.", {}, {}, [] {}));
    // Program space: y grows upwards from the bottom of the 800-pixel screen.
    word.position(QPointF(200, 600));
    passage.position(QPointF(600, 450));
  }
  QList<std::pair<const char*, OverlayPanel*>> all() { return {{"word", &word}, {"passage", &passage}}; }
};

void showAll(Panels& panels) {
  for (auto [name, panel] : panels.all()) panel->orderFrontRegardless();
  for (auto [name, panel] : panels.all())
    ASSERT_TRUE(waitUntil([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }, 3000ms)) << name;
  spinFor(300ms);
}

// The card's rectangle in root pixels (scale 1 here).
QRect rootCardRect(OverlayPanel& panel) {
  return nativeGeometry(uint32_t(panel.winId())).marginsRemoved(panel.windowMargins());
}

struct Around {
  int count = 0, dark = 0, shaded = 0;
  QPoint firstDark{-1, -1};
};

// The pixels round the card, in a capture reaching 24 pixels past the window.
Around around(OverlayPanel& panel, const QString& screenshot) {
  const QRect window = nativeGeometry(uint32_t(panel.winId()));
  const QRect area = window.adjusted(-24, -24, 24, 24);
  const QImage image = rootPixels(area);
  saveScreenshot(image, screenshot);
  const QRectF card = QRectF(rootCardRect(panel).translated(-area.topLeft()));
  Around a;
  forEachPixelAround(image, card, overlay::kCornerRadius, 1.5, [&](QPoint p, QRgb c) {
    ++a.count;
    if (darkestChannel(c) < 180) {
      if (!a.dark) a.firstDark = p + area.topLeft();
      ++a.dark;
    }
    if (darkestChannel(c) < 250) ++a.shaded;
  });
  return a;
}

// A pixel of the card's padding, away from its border and content.
QRgb paddingPixel(OverlayPanel& panel) {
  const QRect card = rootCardRect(panel);
  return rootPixels(QRect(card.left() + 5, card.center().y(), 1, 1)).pixel(0, 0);
}

// A pixel inside the card's content, right of its texts (a scrolling passage's
// viewport lies there).
QRgb contentPixel(OverlayPanel& panel) {
  const QRect card = rootCardRect(panel);
  return rootPixels(QRect(card.right() - 30, card.center().y(), 1, 1)).pixel(0, 0);
}

void expectNear(QRgb actual, QColor expected, const char* what) {
  EXPECT_LE(std::abs(qRed(actual) - expected.red()), 3) << what << " red " << qRed(actual);
  EXPECT_LE(std::abs(qGreen(actual) - expected.green()), 3) << what << " green " << qGreen(actual);
  EXPECT_LE(std::abs(qBlue(actual) - expected.blue()), 3) << what << " blue " << qBlue(actual);
}

class Appearance : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AppearanceMode::apply(GetParam() ? AppearanceMode::dark : AppearanceMode::light); }
  void TearDown() override { AppearanceMode::apply(AppearanceMode::system); }
  QString suffix() const { return GetParam() ? "-dark" : "-light"; }
};

}  // namespace

TEST_P(Appearance, WithoutACompositorOnlyTheRoundedCardShows) {
  ScopedHome home;
  ASSERT_FALSE(panels::CompositingManager::shared().isActive());
  ColouredWindow backdrop(kBackdrop, Qt::white);
  Panels panels;
  showAll(panels);
  QColor material = look::regularMaterial();
  material.setAlpha(255);
  for (auto [name, panel] : panels.all()) {
    EXPECT_FALSE(panel->isComposited()) << name;
    // No shadow margin: the window is the card.
    EXPECT_EQ(panel->windowMargins(), QMargins()) << name;
    const Around a = around(*panel, QStringLiteral("desktop-%1-no-compositor%2").arg(name, suffix()));
    EXPECT_GT(a.count, 1000) << name;
    EXPECT_EQ(a.shaded, 0) << name << ": first dark pixel at " << a.firstDark.x() << "," << a.firstDark.y();
    // The translucent material lies on an opaque fill of itself, not on black.
    expectNear(paddingPixel(*panel), material, name);
    // So does the content: no part of the card is left unpainted.
    expectNear(contentPixel(*panel), material, name);
  }
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, Appearance, ::testing::Values(false, true));

TEST(Compositing, PanelsFollowACompositorThatComesAndGoes) {
  ScopedHome home;
  AppearanceMode::apply(AppearanceMode::light);
  ColouredWindow backdrop(kBackdrop, Qt::white);
  Panels panels;
  showAll(panels);
  auto& compositing = panels::CompositingManager::shared();
  ASSERT_FALSE(compositing.isActive());

  QProcess compositor;
  compositor.start(QStringLiteral("xcompmgr"), {});
  ASSERT_TRUE(compositor.waitForStarted(3000));
  ASSERT_TRUE(waitUntil([&] { return compositing.isActive(); }, 5000ms)) << "the watch saw no compositing manager";
  spinFor(500ms);
  const QRgb blended = [] {
    // The material over the white desktop (opaque: the desktop adds nothing).
    const QColor m = look::regularMaterial();
    const double a = m.alphaF();
    return qRgb(int(std::lround(m.red() * a + 255 * (1 - a))), int(std::lround(m.green() * a + 255 * (1 - a))),
                int(std::lround(m.blue() * a + 255 * (1 - a))));
  }();
  for (auto [name, panel] : panels.all()) {
    EXPECT_TRUE(panel->isComposited()) << name;
    EXPECT_EQ(panel->windowMargins(), overlay::shadowMargins()) << name;
    // The window grew by the margin around the same card.
    EXPECT_EQ(nativeGeometry(uint32_t(panel->winId())).size(),
              rootCardRect(*panel).marginsAdded(overlay::shadowMargins()).size())
        << name;
    const Around a = around(*panel, QStringLiteral("desktop-%1-compositor-light").arg(name));
    EXPECT_EQ(a.dark, 0) << name << ": first dark pixel at " << a.firstDark.x() << "," << a.firstDark.y();
    EXPECT_GT(a.shaded, 100) << name << ": no shadow blended round the card";
    expectNear(paddingPixel(*panel), QColor(blended), name);
  }

  compositor.terminate();
  ASSERT_TRUE(compositor.waitForFinished(3000));
  ASSERT_TRUE(waitUntil([&] { return !compositing.isActive(); }, 5000ms));
  spinFor(500ms);
  for (auto [name, panel] : panels.all()) {
    EXPECT_FALSE(panel->isComposited()) << name;
    const Around a = around(*panel, QStringLiteral("desktop-%1-compositor-gone-light").arg(name));
    EXPECT_EQ(a.shaded, 0) << name << ": first dark pixel at " << a.firstDark.x() << "," << a.firstDark.y();
  }
  AppearanceMode::apply(AppearanceMode::system);
}

// With a compositor but no blur behind the panels, what lies behind a card must
// not show through it: its material reads the same over a black and a white desktop.
TEST(Compositing, NothingBehindACardShowsThrough) {
  ScopedHome home;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    AppearanceMode::apply(dark ? AppearanceMode::dark : AppearanceMode::light);
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(compositor.waitForStarted(3000));
    auto& compositing = panels::CompositingManager::shared();
    ASSERT_TRUE(waitUntil([&] { return compositing.isActive(); }, 5000ms));
    QList<QRgb> over;
    for (const QColor desktop : {QColor(Qt::white), QColor(Qt::black)}) {
      ColouredWindow backdrop(kBackdrop, desktop);
      Panels panels;
      showAll(panels);
      spinFor(300ms);
      over << paddingPixel(panels.word) << paddingPixel(panels.passage);
    }
    compositor.terminate();
    ASSERT_TRUE(compositor.waitForFinished(3000));
    ASSERT_TRUE(waitUntil([&] { return !compositing.isActive(); }, 5000ms));
    ASSERT_EQ(over.size(), 4);
    for (int panel = 0; panel < 2; ++panel) {
      const double ratio = contrastRatio(QColor(over[panel]), QColor(over[panel + 2]));
      EXPECT_LT(ratio, 1.02) << (panel ? "passage" : "word") << " card over white "
                             << QColor(over[panel]).name().toStdString() << ", over black "
                             << QColor(over[panel + 2]).name().toStdString();
    }
  }
  AppearanceMode::apply(AppearanceMode::system);
}

