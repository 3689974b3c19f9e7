// Two monitors of different sizes side by side on one X screen (xrandr
// --setmonitor): the panels stay in the work area of the monitor under the
// pointer, and the screen strip is read from where the pointer is.
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include "Desktop.h"
#include "TestEnv.h"
#include "lookup/HoverOverlayWindow.h"
#include "lookup/ScreenTextRecognizer.h"
#include "lookup/TranslationOverlayWindow.h"

using namespace gm;
using namespace gm::test;
using namespace std::chrono_literals;

// Left 1280 x 1024 (the primary), right 720 x 600 with its top aligned; the
// screen's corner below the right monitor belongs to neither.
const DesktopSetup gm::test::kDesktop{
    QStringLiteral("2000x1024"),
    {{"--setmonitor", "left", "1280/338x1024/270+0+0", "screen"},
     {"--setmonitor", "right", "720/190x600/159+1280+0", "none"}},
    {}};

namespace {

const QRect kLeft(0, 0, 1280, 1024), kRight(1280, 0, 720, 600);

// Program space has its origin at the bottom of the 1024-pixel primary.
QPointF programPoint(QPoint qt) { return {double(qt.x()), 1024.0 - qt.y()}; }

}  // namespace

TEST(Monitors, QtSeesBothMonitors) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), 2);
  EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), kLeft);
  EXPECT_EQ(screens[1]->geometry(), kRight);
}

// Pointer positions (Qt's top-left pixels) near the inner and outer edges of each
// monitor, and where each panel's card goes: right of and below the pointer,
// clamped into the monitor under it; the primary's when it is under neither.
TEST(Monitors, PanelsArePlacedInTheMonitorUnderThePointer) {
  ScopedHome home;
  struct Case {
    const char* where;
    QPoint pointer;
    QRect monitor;
    QPoint word;     // 240 x 110 card, 16 points away
    QPoint passage;  // 420 x 120 card, 12 points away
  } cases[] = {
      {"left, middle", {600, 500}, kLeft, {616, 516}, {612, 512}},
      {"left, at its inner edge", {1270, 500}, kLeft, {1040, 516}, {860, 512}},
      {"left, bottom outer corner", {5, 1020}, kLeft, {21, 914}, {17, 904}},
      {"right, at its inner edge", {1285, 100}, kRight, {1301, 116}, {1297, 112}},
      {"right, outer edge", {1995, 590}, kRight, {1760, 490}, {1580, 480}},
      {"right, bottom near the inner edge", {1290, 595}, kRight, {1306, 490}, {1302, 480}},
      {"under neither: the primary", {1500, 800}, kLeft, {1040, 816}, {860, 812}},
  };
  HoverOverlayWindow word;
  TranslationOverlayWindow passage(TranslationOverlayView("Bonjour", "Hello", std::nullopt, std::nullopt, true,
                                                          QStringLiteral("FR \u2192 EN")),
                                   120);
  word.setFrame(QRectF(0, 0, 240, 110));
  word.orderFrontRegardless();
  passage.orderFrontRegardless();
  for (const Case& c : cases) {
    word.position(programPoint(c.pointer));
    passage.position(programPoint(c.pointer));
    struct Shown {
      OverlayPanel* panel;
      QPoint expected;
      QSize size;
    } shown[] = {{&word, c.word, {240, 110}}, {&passage, c.passage, {420, 120}}};
    for (const Shown& s : shown) {
      const QRect expected(s.expected, s.size);
      const QRect card = screen::rectToQt(s.panel->frame()).toRect();
      EXPECT_EQ(card, expected) << c.where;
      EXPECT_TRUE(c.monitor.contains(card)) << c.where;
      // The X window holds the card where the frame says.
      ASSERT_TRUE(waitUntil(
          [&] { return nativeGeometry(uint32_t(s.panel->winId())).marginsRemoved(s.panel->windowMargins()) == expected; },
          2000ms))
          << c.where;
    }
  }
}

// The strip is taken from the root window around the pointer, 600 x 72 pixels
// at scale 1, whichever monitor the pointer is on; parts beyond the screen take
// the strip's dominant colour.
TEST(Monitors, ScreenStripIsReadAroundThePointerOnEitherMonitor) {
  ColouredWindow left(kLeft, QColor(220, 30, 30));
  ColouredWindow right(kRight, QColor(30, 30, 220));
  struct Case {
    const char* where;
    QPoint pointer;  // Qt's top-left pixels, on the 8-point grid
    QList<std::pair<QPoint, bool>> pixels;  // strip pixel, whether on the right monitor
  } cases[] = {
      {"right, middle", {1640, 304}, {{{10, 10}, true}, {{590, 60}, true}}},
      {"right, at its inner edge", {1288, 104}, {{{100, 36}, false}, {{291, 36}, false}, {{292, 36}, true}}},
      {"right, outer edge", {1992, 304}, {{{10, 36}, true}, {{300, 36}, true}}},
      {"left, bottom", {600, 1016}, {{{300, 10}, false}, {{10, 40}, false}}},
  };
  for (const Case& c : cases) {
    std::optional<std::optional<QImage>> got;
    const QPointF p = programPoint(c.pointer);
    ScreenTextRecognizer::captureImageAroundCursor(p.x(), p.y(), [&](std::optional<QImage> image) { got = image; });
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }, 3000ms)) << c.where;
    ASSERT_TRUE(got->has_value()) << c.where;
    const QImage& image = **got;
    EXPECT_EQ(image.size(), QSize(600, 72)) << c.where;
    for (const auto& [pixel, onRight] : c.pixels) {
      const QRgb rgb = image.pixel(pixel);
      EXPECT_EQ(qBlue(rgb) > 150, onRight) << c.where << " at " << pixel.x() << "," << pixel.y();
      EXPECT_EQ(qRed(rgb) > 150, !onRight) << c.where << " at " << pixel.x() << "," << pixel.y();
    }
  }
}
