#include "review/ShareCardImage.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>
#include <vector>

#include "app/views/LookAndFeel.h"
#include "platform/core/Text.h"

namespace gm {

namespace {

constexpr double kWidth = 1200;
constexpr double kHeight = 630;

// The card's rectangles are laid out from the bottom-left corner, y upwards.
QRectF fromBottomLeft(double x, double y, double w, double h) { return QRectF(x, kHeight - y - h, w, h); }

QFont cardFont(int points, QFont::Weight weight) {
  QFont f = look::systemFont(points, weight);
  // One point of the card is one pixel of its image at ratio 1, whatever the screen's DPI.
  f.setPixelSize(points);
  return f;
}

QColor white(double opacity) {
  QColor c(Qt::white);
  c.setAlphaF(float(opacity));
  return c;
}

// Word-wrapped from the top-left corner of `rect`; a line that does not fit
// entirely within the height is not drawn, and neither is any after it.
void drawBlock(QPainter& painter, const QString& text, const QFont& font, const QColor& color, const QRectF& rect) {
  if (text.isEmpty()) return;
  QString laidOut = text;
  laidOut.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  laidOut.replace(QChar('\n'), QChar::LineSeparator);
  laidOut.replace(QChar('\r'), QChar::LineSeparator);
  laidOut.replace(QChar::ParagraphSeparator, QChar::LineSeparator);

  QTextLayout layout(laidOut, font, painter.device());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  std::vector<QTextLine> lines;
  double y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(rect.width());
    if (y + line.height() > rect.height()) break;
    line.setPosition(QPointF(0, y));
    y += line.height();
    lines.push_back(line);
  }
  layout.endLayout();

  painter.setPen(color);
  for (const QTextLine& line : lines) line.draw(&painter, rect.topLeft());
}

}  // namespace

QImage makeShareCardImage(const QString& eyebrow, const QString& headline, const QString& body,
                          const QString& footer, double devicePixelRatio) {
  const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  QImage image(qRound(kWidth * ratio), qRound(kHeight * ratio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  // A linear gradient at −18° (counter-clockwise from +x, y up) across the whole
  // card, its ends placed where the farthest corners project onto its axis, so
  // the top-left corner is the start colour and the bottom-right the end colour.
  // In the image's y-down space the axis points right and 18° down.
  const double angle = qDegreesToRadians(18.0);
  const QPointF axis(std::cos(angle), std::sin(angle));
  const QPointF centre(kWidth / 2, kHeight / 2);
  const double reach = (kWidth / 2) * axis.x() + (kHeight / 2) * axis.y();
  QLinearGradient gradient(centre - axis * reach, centre + axis * reach);
  gradient.setColorAt(0, QColor::fromRgbF(0.1f, 0.12f, 0.25f, 1.0f));
  gradient.setColorAt(1, QColor::fromRgbF(0.28f, 0.18f, 0.52f, 1.0f));
  painter.fillRect(QRectF(0, 0, kWidth, kHeight), gradient);

  const int headlineSize = userPerceivedLength(headline) <= 18 ? 94 : 68;
  const int bodySize = userPerceivedLength(body) <= 40 ? 42 : 32;
  drawBlock(painter, eyebrow, cardFont(22, QFont::DemiBold), white(0.72), fromBottomLeft(80, 520, 1040, 40));
  drawBlock(painter, headline, cardFont(headlineSize, QFont::Bold), white(1.0), fromBottomLeft(80, 300, 1040, 190));
  drawBlock(painter, body, cardFont(bodySize, QFont::Medium), white(0.9), fromBottomLeft(80, 145, 1040, 145));
  drawBlock(painter, footer, cardFont(24, QFont::Normal), white(0.72), fromBottomLeft(80, 52, 1040, 42));
  painter.end();
  return image;
}

}  // namespace gm
