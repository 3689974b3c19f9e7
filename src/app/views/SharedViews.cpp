/*
 * Draws the small widgets that windows share: tags, step dots, keycaps, status badges, symbol
 * tiles and section cards. Where a widget has a size hint, it is computed from the same fonts and
 * margins that its paintEvent() uses, so the two must change together. Setters repaint and also
 * announce the new geometry, since text and state alter the width. Colours are resolved while
 * painting and so follow light and dark without stored copies. SectionCard is the one container:
 * it puts a SymbolTile and a title above the content it is given.
 */
#include "app/views/SharedViews.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <cmath>

#include "app/views/StyledText.h"

namespace gm {
namespace {

// Half the shorter side as radius makes the ends semicircles: a rectangle of 20 by 6 gets radius
// 3, and one of 6 by 6 becomes a circle.
QPainterPath capsule(const QRectF& r) {
  QPainterPath path;
  const double radius = std::min(r.width(), r.height()) / 2.0;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// Rounds up, because text widths are fractional and rounding down would clip the last glyph.
QSize ceilSize(double w, double h) { return QSize(int(std::ceil(w)), int(std::ceil(h))); }

// Used for measuring and for drawing alike; the letter spacing is part of the measured width.
QFont tagFont() {
  QFont f = look::systemFont(9, QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
  return f;
}

QFont keycapFont(double pointSize) { return look::systemFont(pointSize, QFont::DemiBold, look::FontDesign::Rounded); }

// Counts characters as a reader sees them, not UTF-16 units: a letter followed by a combining
// accent is one. An empty string gives 0.
int graphemeCount(const QString& s) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
  int n = 0;
  while (f.toNextBoundary() != -1) ++n;
  return n;
}

// Response and damping of the step indicator's spring.
constexpr double kSpringResponse = 0.35;
constexpr double kSpringDamping = 0.85;
// Long enough for the spring to settle: by 0.7 s the remaining swing has decayed to a few
// hundred-thousandths.
constexpr int kSpringDurationMs = 700;

// The step response of an underdamped spring, starting at 0 with no speed. It passes 1 slightly,
// to about 1.006 near 0.33 s, and then settles. The damping must stay below 1, or wd becomes zero
// or undefined and the division fails. At the end exactly 1 is returned, so no remainder is left
// over.
qreal springCurve(qreal progress) {
  const double t = progress * kSpringDurationMs / 1000.0;
  const double w0 = 2 * M_PI / kSpringResponse;
  const double wd = w0 * std::sqrt(1 - kSpringDamping * kSpringDamping);
  const double decay = std::exp(-kSpringDamping * w0 * t);
  const double x = 1 - decay * (std::cos(wd * t) + kSpringDamping * w0 / wd * std::sin(wd * t));
  return progress >= 1.0 ? 1.0 : x;
}

}  // namespace

// ---- OverlayTag

OverlayTag::OverlayTag(const QString& text, look::Color tint, QWidget* parent)
    : QWidget(parent), text_(text), tint_(tint) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The width depends on the text, so the layout is told as well as the painter.
void OverlayTag::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

// 12 and 4 are the margins of 6 at each side and 2 above and below that paintEvent() takes off
// again.
QSize OverlayTag::sizeHint() const {
  const QFontMetricsF fm(tagFont());
  return ceilSize(fm.horizontalAdvance(text_) + 12, fm.height() + 4);
}

void OverlayTag::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect());
  p.fillPath(capsule(r), tint_.opacity(0.14).resolve());
  p.setFont(tagFont());
  // The text takes the readable variant of the tint, while the capsule behind it is the plain tint
  // at 14 percent.
  p.setPen(tint_.forText().resolve());
  p.drawText(r.adjusted(6, 2, -6, -2), Qt::AlignCenter, text_);
}

// ---- StepProgressDots

StepProgressDots::StepProgressDots(int current, int total, QWidget* parent)
    : QWidget(parent), current_(current), total_(std::max(0, total)), previous_(current) {
  // previous_ starts equal to current_, so the first painting shows the step at rest.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(accessibilityLabel(current_, total_));
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(kSpringDurationMs);
  QEasingCurve curve;
  curve.setCustomType(springCurve);
  animation_.setEasingCurve(curve);
  // The value itself is not passed on: paintEvent() reads it from the animation.
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  // While the widths change the row keeps room for both steps; afterwards only the current one's.
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    previous_ = current_;
    updateGeometry();
    update();
  });
}

// Steps count from 0 inside and from 1 when spoken: current 1 of total 5 reads "Step 2 of 5".
QString StepProgressDots::accessibilityLabel(int current, int total) {
  return tr("Step ") + QString::number(current + 1) + tr(" of ") + QString::number(total);
}

double StepProgressDots::dotWidth(int index, int current) { return index == current ? 20.0 : 6.0; }

// previous_ must take the old step before current_ changes, as painting blends from one to the
// other. A change during a running animation starts again from the step that was being approached.
// stop() does not emit finished(), so previous_ survives until the new run ends.
void StepProgressDots::setCurrent(int current) {
  if (current == current_) return;
  previous_ = current_;
  current_ = current;
  setAccessibleName(accessibilityLabel(current_, total_));
  animation_.stop();
  animation_.start();
  updateGeometry();
}

// Takes the wider of the old and new width for each dot, plus gaps of 6. Five dots at rest need 24
// + 20 + 4 * 6 = 68; while the step changes two dots count as wide and the row asks for 82.
QSize StepProgressDots::sizeHint() const {
  if (total_ <= 0) return QSize(0, 6);
  double w = 6.0 * (total_ - 1);
  for (int i = 0; i < total_; ++i) w += std::max(dotWidth(i, current_), dotWidth(i, previous_));
  return ceilSize(w, 6);
}

void StepProgressDots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // At rest t is 1, so widths and colours are those of the current step alone.
  const double t = animation_.state() == QAbstractAnimation::Running ? animation_.currentValue().toDouble() : 1.0;
  // The current step is full accent, those before it a faint accent, those after it a faint grey
  // of the text colour.
  auto colorAt = [](int index, int current) {
    if (index == current) return look::Color(look::Semantic::Accent).resolve();
    if (index < current) return look::Color(look::Semantic::Accent).opacity(0.35).resolve();
    return look::Color(look::Semantic::Secondary).opacity(0.25).resolve();
  };
  auto mix = [](const QColor& a, const QColor& b, double k) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * k), float(a.greenF() + (b.greenF() - a.greenF()) * k),
                            float(a.blueF() + (b.blueF() - a.blueF()) * k),
                            float(std::clamp(a.alphaF() + (b.alphaF() - a.alphaF()) * k, 0.0, 1.0)));
  };
  double x = 0;
  const double y = (height() - 6) / 2.0;
  for (int i = 0; i < total_; ++i) {
    // t is not clamped for the width, so the spring's overshoot shows: at 1.006 the growing dot is
    // about 20.08 wide and the shrinking one 5.92. Their sum stays 26, so the dots beyond them
    // keep their places.
    const double w = dotWidth(i, previous_) + (dotWidth(i, current_) - dotWidth(i, previous_)) * t;
    // Colours get a clamped t, since a channel past its end colour could leave the valid range.
    const QColor c = mix(colorAt(i, previous_), colorAt(i, current_), std::clamp(t, 0.0, 1.0));
    p.fillPath(capsule(QRectF(x, y, std::max(w, 0.0), 6)), c);
    x += w + 6;
  }
}

// ---- HotkeyKeycaps

HotkeyKeycaps::HotkeyKeycaps(const QString& displayString, double pointSize, QWidget* parent)
    : QWidget(parent), displayString_(displayString), pointSize_(pointSize), keys_(keys(displayString)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QStringList HotkeyKeycaps::keys(const QString& displayString) {
  // "Ctrl+Alt+Space": each leading modifier name is a key of its own, without its
  // "+"; the rest is the last key, so a key named "+" keeps its label.
  static const QStringList modifiers{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Shift"),
                                     QStringLiteral("Super")};
  QStringList out;
  // A view into displayString, moved forward as keys are taken, so no text is copied until a key
  // is appended.
  QStringView rest(displayString);
  while (!rest.isEmpty()) {
    bool stepped = false;
    for (const QString& m : modifiers) {
      if (rest == m) {
        // The last modifier of a modifier-only hotkey.
        out.append(m);
        return out;
      }
      // The "+" must follow directly, so a key whose name merely begins like a modifier stays
      // whole.
      if (rest.startsWith(m) && rest.size() > m.size() && rest[m.size()] == QLatin1Char('+')) {
        out.append(m);
        rest = rest.mid(m.size() + 1);
        stepped = true;
        // Starts again with the first modifier, so they are recognised in any order:
        // "Shift+Ctrl+A" gives Shift, Ctrl, A.
        break;
      }
    }
    if (!stepped) {
      out.append(rest.toString());
      return out;
    }
  }
  // Reached when nothing is left: for an empty string, or after a modifier with a trailing "+", as
  // in "Ctrl+".
  return out;
}

// A label of one character gets no padding and relies on the minimum, a square of twice the point
// size: at 12 points "A" sits on a key at least 24 wide. Longer labels such as "Ctrl" get 8 at
// each side.
QSizeF HotkeyKeycaps::keycapSize(const QString& label, double pointSize) {
  const QFontMetricsF fm(keycapFont(pointSize));
  const double padding = graphemeCount(label) > 1 ? 8.0 : 0.0;
  const double w = fm.horizontalAdvance(label) + 2 * padding;
  const double h = fm.height();
  return QSizeF(std::max(w, 2 * pointSize), std::max(h, 2 * pointSize));
}

QSize HotkeyKeycaps::sizeHint() const {
  double w = 0, h = 0;
  for (int i = 0; i < keys_.size(); ++i) {
    const QSizeF s = keycapSize(keys_[i], pointSize_);
    // The gap of 3 goes before each key but the first, matching the step in paintEvent().
    w += s.width() + (i ? 3 : 0);
    h = std::max(h, s.height());
  }
  // Room for the 1-point shadow below the keys.
  return ceilSize(w, keys_.isEmpty() ? 0 : h + 1);
}

void HotkeyKeycaps::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(keycapFont(pointSize_));
  double x = 0;
  double rowHeight = 0;
  // The tallest key is found first, because each key is centred vertically in the row.
  for (const QString& k : keys_) rowHeight = std::max(rowHeight, keycapSize(k, pointSize_).height());
  for (const QString& k : keys_) {
    const QSizeF s = keycapSize(k, pointSize_);
    const QRectF r(x, (rowHeight - s.height()) / 2.0, s.width(), s.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(0.18 * 255)));
    // The shadow is the key's own shape one point lower. It is painted first so that the face
    // covers all but its lower rim.
    p.drawRoundedRect(r.translated(0, 1), 6, 6);
    p.setBrush(look::Color(look::Semantic::ControlBackground).resolve());
    p.drawRoundedRect(r, 6, 6);
    QPen pen(look::Color(look::Semantic::Separator).resolve(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the 1-point line lies fully inside the key; the radius
    // shrinks by the same half to stay parallel to the edge.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    // The label uses this widget's palette, whereas the face and border come from the
    // application's.
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, Qt::AlignCenter, k);
    x += s.width() + 3;
  }
}

// ---- StatusBadge

StatusBadge::StatusBadge(bool isOn, const QString& onText, const QString& offText, QWidget* parent)
    : QWidget(parent), isOn_(isOn), onText_(onText), offText_(offText) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(shownText());
}

// The spoken name and the width both follow the shown text, so each is renewed with the state.
void StatusBadge::setOn(bool isOn) {
  if (isOn == isOn_) return;
  isOn_ = isOn;
  setAccessibleName(shownText());
  updateGeometry();
  update();
}

QSize StatusBadge::sizeHint() const {
  const QFontMetricsF fm(look::font(look::TextStyle::Caption, QFont::Medium));
  // From left to right: margin 8, dot 6, gap 5, text, margin 8. The height leaves 3 above and
  // below the text.
  return ceilSize(8 + 6 + 5 + fm.horizontalAdvance(shownText()) + 8, std::max(6.0, fm.height()) + 6);
}

void StatusBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect());
  const look::Color c = color();
  p.fillPath(capsule(r), c.opacity(0.13).resolve());
  // The dot and the text in the readable variant; the capsule keeps the plain colour.
  const QColor ink = c.forText().resolve();
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawEllipse(QRectF(8, (r.height() - 6) / 2.0, 6, 6));
  p.setFont(look::font(look::TextStyle::Caption, QFont::Medium));
  p.setPen(ink);
  // The text starts at 19, behind margin, dot and gap, and ends 8 before the right edge, just as
  // sizeHint() reckons.
  p.drawText(QRectF(8 + 6 + 5, 3, r.width() - 19 - 8, r.height() - 6), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

// ---- SectionCard

SymbolTile::SymbolTile(const QString& symbol, look::Color tint, double side, double cornerRadius,
                       double symbolPoints, QWidget* parent)
    : QWidget(parent), symbol_(symbol), tint_(tint), cornerRadius_(cornerRadius), symbolPoints_(symbolPoints) {
  // Rounded up to whole points; painting works from the widget's real size, so the tile stays
  // filled.
  setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
}

void SymbolTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
  look::fillStandardGradient(p, shape, tint_.resolve());
  // Made at each painting for the pixel ratio of the moment, so the symbol stays sharp when the
  // window moves to another screen.
  const QPixmap pm = look::symbolPixmap(symbol_, symbolPoints_, Qt::white, devicePixelRatioF());
  // Centred in points, not pixels, as the pixmap carries its ratio: a symbol of 11 in a tile of 21
  // leaves 5 at each side.
  p.drawPixmap(QPointF((width() - symbolPoints_) / 2.0, (height() - symbolPoints_) / 2.0), pm);
}

// Adding the content to the layout makes it a child of the card, which then deletes it. The
// content may be null, which leaves a card with its header alone.
SectionCard::SectionCard(const QString& title, const QString& systemImage, look::Color tint, QWidget* content,
                         QWidget* parent)
    : QWidget(parent), content_(content) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new SymbolTile(systemImage, tint, 21, 6, 11, this), 0, Qt::AlignVCenter);
  header->addWidget(new StyledText(title, look::font(look::TextStyle::Subheadline, QFont::DemiBold),
                                   look::Semantic::Primary, 0, this),
                    0, Qt::AlignVCenter);
  // The stretch takes the spare width, keeping tile and title together at the leading edge.
  header->addStretch(1);
  stack->addLayout(header);
  // The content gets the card's full inner width; one that cannot grow sits at the leading edge.
  if (content_) stack->addWidget(content_);
}

void SectionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect());
  QPainterPath shape;
  shape.addRoundedRect(r, 10, 10);
  // The opacities multiply: Quaternary's 0.1 times 0.45 leaves a veil of 4.5 percent of the text
  // colour.
  p.fillPath(shape, look::Color(look::Semantic::Quaternary).opacity(0.45).resolve());
  QPen pen(look::Color(look::Semantic::Separator).opacity(0.5).resolve(), 1.0, Qt::SolidLine, Qt::FlatCap,
           Qt::MiterJoin);
  p.setPen(pen);
  // No brush has been set on this painter, so this draws the border without filling over the
  // card's ground.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
}

}  // namespace gm
