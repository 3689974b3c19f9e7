#pragma once

#include <QPoint>
#include <QSize>
#include <optional>

namespace gm::accessibility {

// Toolkits that scale their windows (GDK_SCALE, QT_SCALE_FACTOR) put positions on
// the accessibility bus in their own units: X pixels divided by their scale, counted
// from the root window's origin.

// X pixels per unit, from one window measured both ways: its X size without and with
// the window manager's frame (the same when it has none) and its extents on the bus,
// which some toolkits give with the frame and some without. None when neither size
// is a scaled copy of the extents.
std::optional<double> applicationScale(const QSize& window, const QSize& framed, const QSize& extents);

// A point in X pixels in the units of an application of that scale.
QPoint toApplicationUnits(const QPoint& pixels, double scale);

}  // namespace gm::accessibility
