/*
 * Converts between the program's space, Qt's logical coordinates and X device pixels. Qt's space
 * is the hub: program points are flipped about the primary screen's height, and pixels are reached
 * from there by scaling within one screen. Nothing is cached, so results computed before a change
 * of screen layout no longer fit after it.
 */
#include "platform/screen/ScreenGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <optional>

namespace gm::screen {
namespace {

ScreenInfo infoOf(const QScreen* s) {
  ScreenInfo info;
  info.frame = rectFromQt(QRectF(s->geometry()));
  info.visibleFrame = rectFromQt(QRectF(s->availableGeometry()));
  info.backingScale = s->devicePixelRatio();
  return info;
}

const QScreen* qtScreenAt(const QPointF& qtPoint) {
  for (const QScreen* s : QGuiApplication::screens()) {
    // QRectF counts its edges as inside, so on an edge shared by two screens the first one listed
    // wins.
    if (QRectF(s->geometry()).contains(qtPoint)) return s;
  }
  return QGuiApplication::primaryScreen();
}

}  // namespace

double primaryHeight() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0.0;
}

// The flip is its own inverse: with a height of 1080, y 100 becomes 980, and 980 becomes 100.
QPointF fromQt(const QPointF& p) { return {p.x(), primaryHeight() - p.y()}; }
QPointF toQt(const QPointF& p) { return {p.x(), primaryHeight() - p.y()}; }

// With a height of 1080, a rectangle at y 100 that is 200 high has its lower edge at 300, so its
// new y is 780.
QRectF rectFromQt(const QRectF& r) {
  return {r.x(), primaryHeight() - (r.y() + r.height()), r.width(), r.height()};
}

QRectF rectToQt(const QRectF& r) { return {r.x(), primaryHeight() - (r.y() + r.height()), r.width(), r.height()}; }

QPoint toNativePixels(const QPointF& point) { return nativePixelsFromQt(toQt(point)); }

QPoint nativePixelsFromQt(const QPointF& qt) {
  const QScreen* s = qtScreenAt(qt);
  if (!s) return qt.toPoint();
  // Qt keeps each screen's native origin and scales only the offset within it.
  const QPointF origin = s->geometry().topLeft();
  const double scale = s->devicePixelRatio();
  // With a screen origin of x 1920 and scale 2, logical x 2020 gives 1920 + 100 * 2 = 2120.
  return (origin + (qt - origin) * scale).toPoint();
}

QPointF fromNativePixels(const QPoint& pixels) {
  for (const QScreen* s : QGuiApplication::screens()) {
    const double scale = s->devicePixelRatio();
    const QPointF origin = s->geometry().topLeft();
    const QRectF nativeRect(origin, QSizeF(s->geometry().size()) * scale);
    if (nativeRect.contains(pixels)) return fromQt(origin + (QPointF(pixels) - origin) / scale);
  }
  // Pixels on no screen are taken as logical coordinates, unscaled.
  return fromQt(QPointF(pixels));
}

QPointF mouseLocation() { return fromQt(QPointF(QCursor::pos())); }

QList<ScreenInfo> screens() {
  QList<ScreenInfo> out;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) out.append(infoOf(primary));
  for (const QScreen* s : QGuiApplication::screens()) {
    if (s != primary) out.append(infoOf(s));
  }
  return out;
}

std::optional<ScreenInfo> screenContaining(const QPointF& point) {
  const QPointF qt = toQt(point);
  for (const QScreen* s : QGuiApplication::screens()) {
    if (QRectF(s->geometry()).contains(qt)) return infoOf(s);
  }
  return std::nullopt;
}

ScreenInfo mainScreen() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? infoOf(s) : ScreenInfo{};
}

}  // namespace gm::screen
