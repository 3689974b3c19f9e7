/*
 * Captures part of the real screen and checks that the region is cut to the root window, then
 * checks that capture access follows the session type.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "TestEnv.h"
#include "platform/capture/ScreenCapture.h"
#include "platform/capture/ScreenCaptureAccess.h"

namespace gm {
namespace {

TEST(ScreenCapture, ReadsTheRootWindowAndClampsToIt) {
  QWidget w;
  // Without a frame and above other windows, the plain colour reaches the screen's corner.
  w.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  w.setAutoFillBackground(true);
  QPalette p = w.palette();
  p.setColor(QPalette::Window, QColor(0, 128, 255));
  w.setPalette(p);
  w.setGeometry(0, 0, 40, 30);
  w.show();
  std::optional<CapturedRegion> region;
  ASSERT_TRUE(test::waitUntil([&] {
    // Repeated until the window has been painted. The request starts 10 pixels outside on both
    // axes, so 30 - 10 = 20 pixels remain each way.
    region = sharedScreenCapture().captureRegion(QRect(-10, -10, 30, 30));
    return region && region->image.pixel(5, 5) == qRgb(0, 128, 255);
  }));
  // Only the part on the root window comes back, with its position.
  EXPECT_EQ(region->origin, QPoint(0, 0));
  EXPECT_EQ(region->image.size(), QSize(20, 20));
  EXPECT_EQ(region->image.format(), QImage::Format_RGB32);

  // A region wholly off the screen and an empty one give no image at all.
  EXPECT_FALSE(sharedScreenCapture().captureRegion(QRect(-100, -100, 50, 50)).has_value());
  EXPECT_FALSE(sharedScreenCapture().captureRegion(QRect()).has_value());
}

TEST(ScreenCaptureAccess, GrantedOnX11OnlyAndNothingToAsk) {
  EXPECT_TRUE(screen_capture_access::preflight());
  EXPECT_TRUE(screen_capture_access::request());
  const QByteArray old = qgetenv("XDG_SESSION_TYPE");
  // The session type is read again on a call, so changing it within the process is enough.
  qputenv("XDG_SESSION_TYPE", "wayland");
  EXPECT_FALSE(screen_capture_access::preflight());
  EXPECT_FALSE(screen_capture_access::request());
  qputenv("XDG_SESSION_TYPE", old);
}

}  // namespace
}  // namespace gm
