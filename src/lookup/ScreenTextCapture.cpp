#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "lookup/ScreenTextRecognizer.h"
#include "platform/capture/ScreenCapture.h"

namespace gm::ScreenTextRecognizer {
namespace {

// The most common colour of the image, sampled on a grid: the background that
// blanked-out areas take, so that they leave no edges for the recogniser.
QRgb dominantColor(const QImage& image) {
  QHash<QRgb, int> counts;
  const int step = 3;
  QRgb best = qRgb(255, 255, 255);
  int bestCount = 0;
  for (int y = 0; y < image.height(); y += step) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); x += step) {
      const int c = ++counts[line[x] | 0xff000000u];
      if (c > bestCount) {
        bestCount = c;
        best = line[x] | 0xff000000u;
      }
    }
  }
  return best;
}

// The application's own visible top-level windows in root-window pixels.
QList<QRect> ownWindowRects() {
  QList<QRect> out;
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (!w->isVisible() || w->type() == Qt::Desktop) continue;
    const QScreen* s = w->screen();
    const QRect g = w->frameGeometry();
    if (!s) {
      out.append(g);
      continue;
    }
    const QPointF origin = s->geometry().topLeft();
    const double dpr = s->devicePixelRatio();
    const QPointF tl = origin + (QPointF(g.topLeft()) - origin) * dpr;
    out.append(QRectF(tl, QSizeF(g.size()) * dpr).toAlignedRect());
  }
  return out;
}

// The strip as it shows on screen: parts off the screen and under our own
// windows take the background colour.
std::optional<QImage> captureNow(double x, double y) {
  const QList<ScreenInfo> all = screen::screens();
  const std::optional<ScreenInfo> main = all.isEmpty() ? std::nullopt : std::optional(screen::mainScreen());
  const CaptureGeometry g = captureGeometry(x, y, all, main);
  if (!g.display || g.rootRect.isEmpty() || g.pixelSize.isEmpty()) return std::nullopt;
  std::optional<CapturedRegion> region = sharedScreenCapture().captureRegion(g.rootRect);
  if (!region) return std::nullopt;

  QImage strip = region->image;
  const QPoint offset = region->origin - g.rootRect.topLeft();
  QList<QRect> blank;
  for (const QRect& r : ownWindowRects()) {
    const QRect local = r.translated(-g.rootRect.topLeft()).intersected(QRect(QPoint(), g.rootRect.size()));
    if (!local.isEmpty()) blank.append(local);
  }
  if (strip.size() != g.rootRect.size() || !blank.isEmpty()) {
    const QColor background = QColor::fromRgb(dominantColor(region->image));
    QImage full(g.rootRect.size(), QImage::Format_RGB32);
    full.fill(background);
    QPainter p(&full);
    p.drawImage(offset, region->image);
    for (const QRect& r : blank) p.fillRect(r, background);
    p.end();
    strip = std::move(full);
  }
  if (strip.size() != g.pixelSize) {
    strip = strip.scaled(g.pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  strip.setDevicePixelRatio(g.scale);
  return strip;
}

}  // namespace

void captureImageAroundCursor(double x, double y, ImageCompletion completion) {
  // A capture is the first sign that recognition is needed: its models load meanwhile.
  prepareForStoredLanguage();
  QTimer::singleShot(0, qApp, [x, y, completion = std::move(completion)] { completion(captureNow(x, y)); });
}

}  // namespace gm::ScreenTextRecognizer
