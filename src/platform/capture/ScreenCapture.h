#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <optional>

namespace gm {

// Pixels of part of the screen as it is shown, in X root-window pixels.
struct CapturedRegion {
  QImage image;   // Format_RGB32
  QPoint origin;  // root-window position of the image's top-left pixel
};

// One still image of a region of the screen. The image stays in memory only.
class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // The part of `rootRect` (root-window pixels) that lies on the root window;
  // none when nothing of it does or the display server refuses. The pointer is
  // not drawn. Main thread; one short round trip to the display server.
  virtual std::optional<CapturedRegion> captureRegion(const QRect& rootRect) = 0;
};

// The capture of the application's own display connection.
ScreenCapture& sharedScreenCapture();

}  // namespace gm
