#include "app/views/StyledText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace gm {

StyledText::StyledText(const QString& text, const QFont& font, look::Color color, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color), maxLines_(maxLines) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  setAttribute(Qt::WA_TranslucentBackground);
  // Painted text is invisible to screen readers unless it is named.
  setAccessibleName(text);
}

void StyledText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  setAccessibleName(text);
  sizeHint_.reset();
  hfwWidth_ = -1;
  paintedWidth_ = -1;
  updateGeometry();
  update();
}

QList<StyledText::Line> StyledText::layoutLines(double width, double* height) const {
  QList<Line> lines;
  const QFontMetricsF fm(font_);
  const double lineHeight = fm.lineSpacing();
  double y = 0;
  // Paragraphs keep their line breaks; each wraps on its own.
  const QStringList paragraphs = text_.split('\n');
  bool cut = false;
  for (int pi = 0; pi < paragraphs.size() && !cut; ++pi) {
    QTextLayout layout(paragraphs[pi], font_);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(std::max(1.0, width));
      if (maxLines_ > 0 && lines.size() == maxLines_) {
        cut = true;
        break;
      }
      lines.append({paragraphs[pi].mid(line.textStart(), line.textLength()), y});
      y += lineHeight;
    }
    layout.endLayout();
    if (maxLines_ > 0 && lines.size() == maxLines_ && pi + 1 < paragraphs.size()) cut = true;
  }
  if (cut && !lines.isEmpty()) {
    // The rest of the text would not fit: the last line ends with an ellipsis.
    Line& last = lines.last();
    QString t = last.text;
    while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
    while (!t.isEmpty() && fm.horizontalAdvance(t + QChar(0x2026)) > width) t.chop(1);
    last.text = t + QChar(0x2026);
  }
  if (height) *height = text_.isEmpty() ? 0 : y;
  return lines;
}

int StyledText::lineCount(double width) const { return int(layoutLines(width, nullptr).size()); }

QSize StyledText::sizeHint() const {
  if (sizeHint_) return *sizeHint_;
  const QFontMetricsF fm(font_);
  double w = 0;
  for (const QString& p : text_.split('\n')) w = std::max(w, fm.horizontalAdvance(p));
  // One spare point: shaping may round a line a fraction wider than the metrics say.
  const int width = int(std::ceil(w)) + 1;
  double h = 0;
  layoutLines(width, &h);
  sizeHint_ = QSize(width, int(std::ceil(h)));
  return *sizeHint_;
}

// The height follows the width through heightForWidth; the minimum must not
// depend on whatever width the widget happens to have now.
QSize StyledText::minimumSizeHint() const {
  return QSize(0, text_.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(font_).lineSpacing())));
}

int StyledText::heightForWidth(int width) const {
  if (width == hfwWidth_) return hfwHeight_;
  double h = 0;
  layoutLines(width, &h);
  hfwWidth_ = width;
  hfwHeight_ = int(std::ceil(h));
  return hfwHeight_;
}

void StyledText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font_);
  p.setPen(color_.forText().resolve());
  const QFontMetricsF fm(font_);
  if (paintedWidth_ != width()) {
    paintedLines_ = layoutLines(width(), nullptr);
    paintedWidth_ = width();
  }
  for (const Line& line : paintedLines_) {
    p.drawText(QPointF(0, line.y + fm.ascent()), line.text);
  }
}

}  // namespace gm
