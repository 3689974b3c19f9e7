/*
 * Checks two conversions between X pixels and an application's own units with fixed numbers, so no
 * display or running application is involved. applicationScale compares the extents an application
 * reports with the same window's pixel sizes, bare and framed, and gives a scale only when one of
 * the two fits. toApplicationUnits then divides a root-window point by such a scale.
 */
#include <gtest/gtest.h>

#include "platform/accessibility/ApplicationScale.h"

namespace gm::accessibility {
namespace {

struct ScaleCase {
  const char* name;
  QSize window, framed, extents;
  std::optional<double> scale;
};

// Sizes as GTK 3 (extents with the frame) and Qt 6 (without it) give them, with and
// without a window manager's frame (1 px borders, a 22 px title bar).
TEST(ApplicationScale, ComesFromTheWindowMeasuredBothWays) {
  const ScaleCase cases[] = {
      {"no window manager", {900, 200}, {900, 200}, {900, 200}, 1.0},
      {"GTK framed at 1x", {900, 200}, {902, 223}, {902, 223}, 1.0},
      {"Qt framed at 1x", {920, 180}, {922, 203}, {920, 180}, 1.0},
      {"GTK framed at 2x, sizes rounded down", {1800, 400}, {1802, 423}, {901, 211}, 2.0},
      {"Qt framed at 2x", {1844, 428}, {1846, 451}, {922, 214}, 2.0},
      {"a short GTK window at 1x", {300, 40}, {302, 63}, {302, 63}, 1.0},
      {"Qt at 1.5x", {1350, 300}, {1350, 300}, {900, 200}, 1.5},
      {"a step that is not a quarter", {1170, 260}, {1170, 260}, {900, 200}, 1.3},
      {"another window of the process", {800, 600}, {802, 623}, {900, 200}, std::nullopt},
      {"an unplaced window", {900, 200}, {900, 200}, {0, 0}, std::nullopt},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> scale = applicationScale(c.window, c.framed, c.extents);
    ASSERT_EQ(scale.has_value(), c.scale.has_value());
    if (scale) EXPECT_DOUBLE_EQ(*scale, *c.scale);
  }
}

TEST(ApplicationScale, PointsAreDividedFromTheRootsOrigin) {
  // 161 / 2.0 is 80.5 and must come out as 80: the half goes down, where QPoint's own division
  // would round to 81.
  EXPECT_EQ(toApplicationUnits({184, 161}, 2.0), QPoint(92, 80));
  EXPECT_EQ(toApplicationUnits({184, 161}, 1.0), QPoint(184, 161));
  EXPECT_EQ(toApplicationUnits({300, 150}, 1.5), QPoint(200, 100));
}

}  // namespace
}  // namespace gm::accessibility
