/*
 * Checks conversions between Qt's space, where y grows down, and the program's, where y grows up
 * from the bottom of the primary screen. A point's y becomes 1080 - y, so the primary height is
 * asserted before the numbers that rest on it.
 */
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "platform/screen/ScreenGeometry.h"

using namespace gm;

// The headless display is one 1920 x 1080 screen at scale 1.
TEST(ScreenGeometry, FlipsAroundThePrimaryScreen) {
  ASSERT_EQ(screen::primaryHeight(), 1080.0);
  EXPECT_EQ(screen::fromQt(QPointF(100, 0)), QPointF(100, 1080));
  EXPECT_EQ(screen::toQt(QPointF(100, 1080)), QPointF(100, 0));
  // The lower edge becomes the origin: 1080 - (20 + 100) = 960.
  EXPECT_EQ(screen::rectFromQt(QRectF(10, 20, 300, 100)), QRectF(10, 960, 300, 100));
  EXPECT_EQ(screen::rectToQt(screen::rectFromQt(QRectF(10, 20, 300, 100))), QRectF(10, 20, 300, 100));
  const auto main = screen::mainScreen();
  EXPECT_EQ(main.frame, QRectF(0, 0, 1920, 1080));
  EXPECT_EQ(main.backingScale, 1.0);
  EXPECT_EQ(screen::toNativePixels(QPointF(500, 1000)), QPoint(500, 80));
  EXPECT_EQ(screen::fromNativePixels(QPoint(500, 80)), QPointF(500, 1000));
  EXPECT_FALSE(screen::screenContaining(QPointF(-5, -5)).has_value());
  ASSERT_TRUE(screen::screenContaining(QPointF(5, 5)).has_value());
}

TEST(ScreenGeometry, PointerInProgramSpace) {
  QCursor::setPos(300, 200);
  // The move may arrive late, so wait before reading the position.
  ASSERT_TRUE(test::waitUntil([] { return QCursor::pos() == QPoint(300, 200); }));
  EXPECT_EQ(screen::mouseLocation(), QPointF(300, 880));
}
