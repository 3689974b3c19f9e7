/*
 * Paints two kinds of push button entirely by hand, one filled and one that looks like a link.
 * Their size policy is fixed, so a layout gives them exactly sizeHint(), and the paddings there
 * have to agree with what paintEvent() lays out. Colours are resolved on each paint, so a new
 * palette takes effect with the next repaint.
 */
#include "app/views/Buttons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/views/LookAndFeel.h"

namespace gm {

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setFont(look::font(look::TextStyle::Body, QFont::Medium));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProminentButton::setTint(look::Color tint) {
  tint_ = tint;
  update();
}

QSize ProminentButton::sizeHint() const {
  const QFontMetricsF fm(font());
  // The 6 is the gap that paintEvent() leaves between icon and text. A 16 wide icon with 50 of
  // text gives 16 + 6 + 50 + 24 = 96, so 12 stay free on either side.
  const double iconWidth = icon().isNull() ? 0 : iconSize().width() + 6;
  return QSize(int(std::ceil(iconWidth + fm.horizontalAdvance(text()) + 24)), int(std::ceil(fm.height() + 10)));
}

void ProminentButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const look::Color tint = tint_.value_or(look::Color(look::Semantic::Accent));
  QColor fill = tint.resolve();
  if (isDown()) fill = fill.darker(115);
  // Tested after the pressed state, so a disabled button is grey whatever its tint.
  if (!isEnabled()) fill = look::Color(look::Semantic::Quaternary).resolve();
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  p.fillPath(shape, fill);
  if (hasFocus()) {
    p.setPen(QPen(tint.opacity(0.5).resolve(), 2));
    p.drawPath(shape);
  }
  p.setPen(isEnabled() ? QColor(Qt::white) : look::Color(look::Semantic::Secondary).resolve());
  p.setFont(font());
  if (icon().isNull()) {
    p.drawText(rect(), Qt::AlignCenter, text());
    return;
  }
  // An icon leads the text; the two are centred together.
  const QSize is = iconSize();
  const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
  const double left = (width() - (is.width() + 6 + textWidth)) / 2;
  icon().paint(&p, QRect(int(left), (height() - is.height()) / 2, is.width(), is.height()));
  // The 2 extra units keep a fractional advance from cutting the last glyph.
  p.drawText(QRectF(left + is.width() + 6, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

LinkButton::LinkButton(const QString& text, const QFont& font, QWidget* parent) : QPushButton(text, parent) {
  setFont(font);
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
  const QFontMetricsF fm(font());
  return QSize(int(std::ceil(fm.horizontalAdvance(text()) + 2)), int(std::ceil(fm.height() + 2)));
}

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor ink = look::Color(look::Semantic::Accent).resolve();
  if (isDown()) ink = ink.darker(120);
  if (!isEnabled()) ink = look::Color(look::Semantic::Tertiary).resolve();
  QFont f = font();
  // An underline leaves the advance unchanged, so sizeHint() can measure the plain font.
  f.setUnderline(underMouse() || hasFocus());
  p.setFont(f);
  p.setPen(ink);
  p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace gm
