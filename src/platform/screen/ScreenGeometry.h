#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <optional>

namespace gm {

// The program works in one screen space: points, origin at the bottom-left
// corner of the primary screen, y growing upwards. Qt uses logical pixels with
// the origin at the top-left of the virtual desktop and y growing downwards;
// X11 (root window, AT-SPI screen coordinates, captures) uses device pixels.
struct ScreenInfo {
  QRectF frame;         // whole screen, program space
  QRectF visibleFrame;  // without panels and docks, program space
  double backingScale = 1.0;
  bool operator==(const ScreenInfo&) const = default;
};

namespace screen {

// Height of the primary screen in Qt logical pixels: the pivot of the y flip.
double primaryHeight();

QPointF fromQt(const QPointF& qtPoint);
QPointF toQt(const QPointF& point);
// A rectangle keeps its size; its origin moves from top-left to bottom-left.
QRectF rectFromQt(const QRectF& qtRect);
QRectF rectToQt(const QRectF& rect);

// X root-window (device pixel) coordinates of a program-space point, using the
// scale of the screen that holds it.
QPoint toNativePixels(const QPointF& point);
// The same for a point already in Qt's top-left logical coordinates.
QPoint nativePixelsFromQt(const QPointF& qtPoint);
QPointF fromNativePixels(const QPoint& pixels);

// Pointer position in program space.
QPointF mouseLocation();

// All screens, the primary first.
QList<ScreenInfo> screens();
// The screen whose frame holds the point, if any.
std::optional<ScreenInfo> screenContaining(const QPointF& point);
ScreenInfo mainScreen();

}  // namespace screen
}  // namespace gm
