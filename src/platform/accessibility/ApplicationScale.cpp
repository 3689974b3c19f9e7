#include "platform/accessibility/ApplicationScale.h"

#include <QtMath>
#include <cmath>

namespace gm::accessibility {
namespace {

// Both sides are sizes rounded to whole units, and a frame adds a border to the width
// and a title bar to the height: the two ratios of the right pair agree only closely.
constexpr double kRatiosAgree = 0.08;
// Toolkits scale by whole or quarter steps; a ratio this close to one is that step.
constexpr double kStepTolerance = 0.02;

}  // namespace

std::optional<double> applicationScale(const QSize& window, const QSize& framed, const QSize& extents) {
  if (extents.width() <= 0 || extents.height() <= 0) return std::nullopt;
  std::optional<double> best;
  double bestDisagreement = kRatiosAgree;
  for (const QSize& x : {window, framed}) {
    if (x.width() <= 0 || x.height() <= 0) continue;
    const double horizontal = double(x.width()) / extents.width();
    const double vertical = double(x.height()) / extents.height();
    const double disagreement = std::abs(horizontal - vertical) / std::max(horizontal, vertical);
    if (disagreement > bestDisagreement) continue;
    bestDisagreement = disagreement;
    // The width: a frame's border changes it least.
    best = horizontal;
  }
  if (!best) return std::nullopt;
  const double step = std::round(*best * 4) / 4;
  if (step > 0 && std::abs(*best - step) <= kStepTolerance * step) return step;
  return best;
}

QPoint toApplicationUnits(const QPoint& pixels, double scale) {
  if (scale == 1.0 || scale <= 0) return pixels;
  return {qFloor(pixels.x() / scale), qFloor(pixels.y() / scale)};
}

}  // namespace gm::accessibility
