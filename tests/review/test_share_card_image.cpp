#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>

#include "review/ShareCardImage.h"

using namespace gm;

namespace {

// The gradient's colour at fraction t along its axis, in 0–255 per channel.
QColor gradientAt(double t) {
  const double start[] = {0.1, 0.12, 0.25}, end[] = {0.28, 0.18, 0.52};
  auto mix = [&](int i) { return int(std::lround(255 * (start[i] + (end[i] - start[i]) * t))); };
  return QColor(mix(0), mix(1), mix(2));
}

// Where a pixel centre lies along the −18° axis (0 at the top-left corner, 1 at the bottom-right).
double axisFraction(double x, double y) {
  const double a = 18.0 * M_PI / 180.0, reach = 600 * std::cos(a) + 315 * std::sin(a);
  return ((x - 600) * std::cos(a) + (y - 315) * std::sin(a) + reach) / (2 * reach);
}

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Text is white over a background whose red never exceeds 72.
bool ink(const QImage& img, int x, int y) { return qRed(img.pixel(x, y)) > 150; }

// Rows of the image (top-left coordinates) between `top` and `bottom` that hold ink, as runs [first, last].
std::vector<std::pair<int, int>> inkBands(const QImage& img, int top, int bottom) {
  std::vector<std::pair<int, int>> bands;
  for (int y = top; y < bottom; ++y) {
    bool any = false;
    for (int x = 0; x < img.width() && !any; ++x) any = ink(img, x, y);
    if (!any) continue;
    if (!bands.empty() && bands.back().second == y - 1)
      bands.back().second = y;
    else
      bands.push_back({y, y});
  }
  return bands;
}

QString repeat(const QString& s, int n) {
  QString out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The blocks' rectangles from the top edge: eyebrow 70–110, headline 140–330, body 340–485, footer 536–578.
constexpr int kHeadlineTop = 140, kHeadlineBottom = 330, kBodyTop = 340, kBodyBottom = 485;

}  // namespace

TEST(ShareCardImage, SizeAtOneAndTwoPixelsPerPoint) {
  const QImage one = makeShareCardImage("A", "B", "C", "D");
  EXPECT_EQ(one.size(), QSize(1200, 630));
  EXPECT_EQ(one.devicePixelRatio(), 1.0);
  const QImage two = makeShareCardImage("A", "B", "C", "D", 2.0);
  EXPECT_EQ(two.size(), QSize(2400, 1260));
  EXPECT_EQ(two.devicePixelRatio(), 2.0);
  EXPECT_EQ(two.deviceIndependentSize(), QSizeF(1200, 630));
  // The same layout, twice as fine: the headline's ink starts at the same point.
  EXPECT_NEAR(inkBands(two, 2 * kHeadlineTop, 2 * kHeadlineBottom).front().first / 2.0,
              inkBands(one, kHeadlineTop, kHeadlineBottom).front().first, 1.0);
}

TEST(ShareCardImage, EmptyStringsGiveTheBareGradient) {
  const QImage img = makeShareCardImage("", "", "", "");
  // Corners first: the start colour at the top left, the end colour at the bottom right.
  EXPECT_TRUE(near(img.pixelColor(0, 0), gradientAt(0), 2)) << img.pixelColor(0, 0).name().toStdString();
  EXPECT_TRUE(near(img.pixelColor(1199, 629), gradientAt(1), 2)) << img.pixelColor(1199, 629).name().toStdString();
  EXPECT_TRUE(near(img.pixelColor(0, 0), QColor(26, 31, 64), 2));
  EXPECT_TRUE(near(img.pixelColor(1199, 629), QColor(71, 46, 133), 2));
  // The tilt: the top-right corner is further along than the bottom-left one.
  EXPECT_GT(img.pixelColor(1199, 0).blue(), img.pixelColor(0, 629).blue());
  for (int y = 0; y < 630; y += 15) {
    for (int x = 0; x < 1200; x += 15) {
      ASSERT_TRUE(near(img.pixelColor(x, y), gradientAt(axisFraction(x + 0.5, y + 0.5)), 2))
          << x << "," << y << " " << img.pixelColor(x, y).name().toStdString();
      ASSERT_EQ(qAlpha(img.pixel(x, y)), 255);
    }
  }
}

TEST(ShareCardImage, EachBlockStaysInItsRectangle) {
  const QImage img = makeShareCardImage("EYEBROW", "HEADLINE", "BODY", "FOOTER");
  const std::pair<int, int> blocks[] = {{70, 110}, {140, 330}, {340, 485}, {536, 578}};
  const auto bands = inkBands(img, 0, 630);
  ASSERT_EQ(bands.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_GE(bands[i].first, blocks[i].first) << i;
    EXPECT_LE(bands[i].second, blocks[i].second) << i;
    // Drawn from the top of the rectangle, not centred in it.
    EXPECT_LT(bands[i].first - blocks[i].first, (blocks[i].second - blocks[i].first) / 2 + 2) << i;
  }
  for (int y = 0; y < 630; ++y) {
    for (int x = 0; x < 80; ++x) ASSERT_FALSE(ink(img, x, y)) << "left margin " << x << "," << y;
    for (int x = 1120; x < 1200; ++x) ASSERT_FALSE(ink(img, x, y)) << "right margin " << x << "," << y;
  }
}

TEST(ShareCardImage, FontSizeChosenByUserPerceivedCharacters) {
  // Ink heights of one line of text scale with its font size: 94 / 68 for the
  // headline, 42 / 32 for the body. Combining accents make each character two code units.
  struct Case {
    QString text;
    bool headline;
    double expectedRatio;  // ink height of `n` characters over that of `n + 1`
  };
  const QString accented = QStringLiteral("l\u0301");
  const Case cases[] = {
      {repeat("l", 18), true, 94.0 / 68},
      {repeat(accented, 18), true, 94.0 / 68},
      {repeat("l", 40), false, 42.0 / 32},
      {repeat(accented, 40), false, 42.0 / 32},
      {repeat("l", 9) + "\n" + repeat("l", 8), true, 94.0 / 68},  // a line break counts once
  };
  for (const Case& c : cases) {
    const QString longer = c.text + "l";
    const int top = c.headline ? kHeadlineTop : kBodyTop, bottom = c.headline ? kHeadlineBottom : kBodyBottom;
    auto height = [&](const QString& s) {
      const QImage img = c.headline ? makeShareCardImage("", s, "", "") : makeShareCardImage("", "", s, "");
      const auto bands = inkBands(img, top, bottom);
      return bands.empty() ? 0 : bands.front().second - bands.front().first + 1;
    };
    // The first line only: a second one may fit at the smaller size alone.
    const double ratio = double(height(c.text)) / height(longer);
    EXPECT_NEAR(ratio, c.expectedRatio, 0.12) << c.text.toStdString();
  }
}

TEST(ShareCardImage, LongTextWrapsAndIsCutNotShrunk) {
  const QString word = QStringLiteral("HHHHH ");
  // One line of 19 characters at 68 points, for the height of the letters at that size.
  const QImage one = makeShareCardImage("", repeat(word, 3) + "H", "", "");
  const auto single = inkBands(one, kHeadlineTop, kHeadlineBottom);
  ASSERT_EQ(single.size(), 1u);
  const int letterHeight = single[0].second - single[0].first;

  const QImage many = makeShareCardImage("", repeat(word, 40), "", "");
  const auto lines = inkBands(many, kHeadlineTop, 630);
  // Only the lines that fit wholly within the 190-point rectangle: two of about 80 points.
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& [first, last] : lines) EXPECT_EQ(last - first, letterHeight);
  EXPECT_EQ(lines[0].first, single[0].first);
  EXPECT_LE(lines[1].second, kHeadlineBottom);

  // A line break in the body starts a new line.
  const QImage body = makeShareCardImage("", "", "LOOKUPS\nHELLO → BONJOUR", "");
  EXPECT_EQ(inkBands(body, kBodyTop, kBodyBottom).size(), 2u);
  const QImage flat = makeShareCardImage("", "", "LOOKUPS HELLO → BONJOUR", "");
  EXPECT_EQ(inkBands(flat, kBodyTop, kBodyBottom).size(), 1u);
}
