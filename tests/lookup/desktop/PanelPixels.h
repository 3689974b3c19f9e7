#pragma once

// Which captured pixels lie on an overlay card, and which around it.

#include <QImage>
#include <QRectF>
#include <cmath>
#include <functional>

namespace gm::test {

// Signed distance from p to a rounded rectangle's outline: negative inside.
inline double roundedRectDistance(const QRectF& r, double radius, const QPointF& p) {
  const double qx = std::abs(p.x() - r.center().x()) - (r.width() / 2 - radius);
  const double qy = std::abs(p.y() - r.center().y()) - (r.height() / 2 - radius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Visits the pixels of `image` more than `margin` pixels outside the rounded
// card (given in the image's pixels), skipping the antialiased outline.
inline void forEachPixelAround(const QImage& image, const QRectF& card, double radius, double margin,
                               const std::function<void(QPoint, QRgb)>& visit) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (roundedRectDistance(card, radius, QPointF(x + 0.5, y + 0.5)) > margin) visit({x, y}, image.pixel(x, y));
}

inline int darkestChannel(QRgb c) { return std::min({qRed(c), qGreen(c), qBlue(c)}); }

}  // namespace gm::test
