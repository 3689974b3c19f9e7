/*
 * Draws a two-sided card and turns it about its vertical axis. setFaces() supplies the texts, and
 * setFlipped() gives a spring the target 0 or 1, which a timer follows by repainting until the
 * spring settles. Each face is laid out and rendered into a cached image; paintEvent() transforms
 * and fades these images, and new texts, sizes, palettes or fonts clear them. A click or a screen
 * reader's press emits flipRequested() and leaves the turn itself to a later setFlipped() call.
 */
#include "review/FlashcardView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "app/views/LookAndFeel.h"

namespace gm {

using look::Semantic;
using look::TextStyle;

// ---- Spring

namespace {
// Measured in flips, where 1 is a half turn, so 0.001 is 0.18 degrees.
constexpr double kSettleDistance = 0.001;
constexpr double kSettleSpeed = 0.01;
}  // namespace

// Restarts the motion from where the spring is now, keeping its speed, so a flip reversed halfway
// does not jump. Position and velocity are both read before the fields they depend on are
// replaced: at 0.7 with a new target of 0, the offset becomes 0.7.
void Spring::setTarget(double target, double now) {
  const double position = value(now);
  velocity0_ = velocity(now);
  target_ = target;
  offset0_ = position - target;
  start_ = now;
}

// With offset and velocity both zero, value() gives the target at any time, so start_ needs no
// update.
void Spring::jumpTo(double value) {
  target_ = value;
  offset0_ = 0;
  velocity0_ = 0;
}

// Under-damped solution of x'' + 2ζω x' + ω² x = 0 for the offset from the target.
double Spring::value(double now) const {
  const double t = std::max(0.0, now - start_);
  const double w = 2 * M_PI / response_;
  // Damping must stay below 1: at 1 this root is zero and the division by wd below fails.
  const double wd = w * std::sqrt(1 - damping_ * damping_);
  const double a = offset0_;
  // Chosen so that the slope at t = 0, which is wd * b - damping_ * w * a, equals velocity0_.
  const double b = (velocity0_ + damping_ * w * a) / wd;
  return target_ + std::exp(-damping_ * w * t) * (a * std::cos(wd * t) + b * std::sin(wd * t));
}

// The exact time derivative of value(), built from the same a and b; the two formulas must change
// together.
double Spring::velocity(double now) const {
  const double t = std::max(0.0, now - start_);
  const double w = 2 * M_PI / response_;
  const double wd = w * std::sqrt(1 - damping_ * damping_);
  const double a = offset0_;
  const double b = (velocity0_ + damping_ * w * a) / wd;
  const double c = std::cos(wd * t), s = std::sin(wd * t);
  return std::exp(-damping_ * w * t) * (-damping_ * w * (a * c + b * s) + wd * (b * c - a * s));
}

// Both tests are needed: a spring swinging through its target has no distance left but is still
// moving.
bool Spring::settled(double now) const {
  return std::abs(value(now) - target_) < kSettleDistance && std::abs(velocity(now)) < kSettleSpeed;
}

// ---- Accessibility: the whole card is one button that a screen reader can press.

namespace {

// Reports no children, so the card is exposed as a single element. Its press action emits the same
// signal as a mouse click.
class FlashcardAccessible : public QAccessibleWidget {
 public:
  explicit FlashcardAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) emit static_cast<FlashcardView*>(widget())->flipRequested();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// The class name check is what makes the cast to FlashcardView in doAction() valid. Returning null
// for other classes lets Qt go on to its other factories.
QAccessibleInterface* flashcardAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("gm::FlashcardView") && object && object->isWidgetType()) {
    return new FlashcardAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

// Default padding inside the card's frame.
constexpr double kPadding = 16;
// Applied to the starting sizes, this gives a floor of 16.8 for the front's 28 points and 13.2 for
// the translation's 22.
constexpr double kMinimumScale = 0.6;
// Room around the card for its shadow (radius 5, 2 points down).
const QMarginsF kShadowMargins(4, 2, 4, 7);

// The box is made 1e6 tall so that only the width limits the wrapping and the result is the full
// height needed.
double textHeight(const QString& text, const QFont& font, double width, int flags) {
  if (text.isEmpty()) return 0;
  return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), flags, text).height();
}

// Word wrap does not split a long word, so the result can exceed the given width; fittedSize()
// relies on this to notice a word that is too wide.
double textWidth(const QString& text, const QFont& font, double width, int flags) {
  if (text.isEmpty()) return 0;
  return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), flags, text).width();
}

// Used for both measuring and drawing, so the lines break at the same places in both.
constexpr int kCentredWrap = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

// The largest size from `points` down to 0.6 of it at which the text fits the box.
double fittedSize(const QString& text, double points, QFont::Weight weight, double width, double height) {
  const double smallest = points * kMinimumScale;
  // Tries half-point steps: from 28 points it measures 28, 27.5 and so on down to 17, then returns
  // 16.8 without measuring it. A caller therefore cannot assume that the smallest size fits. The
  // extra 0.5 in the width test absorbs rounding in the text metrics.
  for (double size = points; size > smallest; size -= 0.5) {
    const QFont f = look::systemFont(size, weight);
    if (textWidth(text, f, width, kCentredWrap) <= width + 0.5 && textHeight(text, f, width, kCentredWrap) <= height) {
      return size;
    }
  }
  return smallest;
}

// Up to `maxLines` lines of the text at a width, the last one cut with an ellipsis.
QStringList limitedLines(const QString& text, const QFont& font, double width, int maxLines) {
  QStringList lines;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  bool cut = false;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // One line more than allowed is created just to learn whether text remains: with a limit of 2,
    // a valid third line sets the cut flag and is dropped.
    if (lines.size() == maxLines) {
      cut = true;
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  if (cut && !lines.isEmpty()) {
    // The last line gives up characters until it fits together with the ellipsis, which is added
    // even when nothing else is left.
    const QFontMetricsF fm(font);
    QString last = lines.last();
    while (!last.isEmpty() && fm.horizontalAdvance(last + QChar(0x2026)) > width) last.chop(1);
    lines.last() = last + QChar(0x2026);
  }
  return lines;
}

QFont frontFont(double size) { return look::systemFont(size, QFont::Bold); }
QFont sourceFont() { return look::font(TextStyle::Subheadline, QFont::Medium); }
QFont translationFont(double size) { return look::systemFont(size, QFont::DemiBold); }
QFont aidFont() { return look::font(TextStyle::Subheadline); }
QFont contextFont() { return look::font(TextStyle::Caption); }

// Measurements of the back face, shared by sizeHint() and paintFace() so that the requested size
// and the drawing come from the same figures.
struct BackLayout {
  double sourceHeight = 0;
  double translationSize = 22;
  double translationHeight = 0;
  double aidHeight = 0;
  QStringList contextLines;
  double contextHeight = 0;
  double total = 0;
};

// The back face's stack at a width; the translation shrinks to fit `height`.
BackLayout layoutBack(const FlashcardView::Faces& faces, double width, double height) {
  constexpr double spacing = 8;
  BackLayout l;
  l.sourceHeight = textHeight(faces.sourceText, sourceFont(), width, kCentredWrap);
  if (faces.readingAid) l.aidHeight = textHeight(*faces.readingAid, aidFont(), width, kCentredWrap);
  if (faces.context && !faces.context->isEmpty()) {
    l.contextLines = limitedLines(*faces.context, contextFont(), width, 2);
    l.contextHeight = l.contextLines.size() * QFontMetricsF(contextFont()).lineSpacing();
  }
  // Everything except the translation is fixed: source text, gap, 1-point divider, gap, then the
  // optional parts, each with its own gap. With a source height of 20 and no optional parts this
  // is 37, so a height of 137 leaves 100 for the translation.
  double fixed = l.sourceHeight + spacing + 1 + spacing;
  if (faces.readingAid) fixed += spacing + l.aidHeight;
  if (!l.contextLines.isEmpty()) fixed += spacing + l.contextHeight;
  // The lower bound of 1 keeps the box height positive when the fixed parts already use up all the
  // space.
  l.translationSize = fittedSize(faces.translation, 22, QFont::DemiBold, width, std::max(1.0, height - fixed));
  l.translationHeight = textHeight(faces.translation, translationFont(l.translationSize), width, kCentredWrap);
  l.total = fixed + l.translationHeight;
  return l;
}

}  // namespace

// ---- FlashcardView

FlashcardView::FlashcardView(QWidget* parent) : QWidget(parent) {
  // A static initializer runs once per process, so the factory is registered once however many
  // cards are made.
  static const bool installed = [] {
    QAccessible::installFactory(flashcardAccessibleFactory);
    return true;
  }();
  (void)installed;
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleDescription(QStringLiteral("Click to flip"));
  clock_.start();
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, &FlashcardView::tick);
  updateAccessibleName();
}

void FlashcardView::setFaces(const Faces& faces) {
  // Equal faces keep the cached images and avoid a new layout pass.
  if (faces == faces_) return;
  faces_ = faces;
  frontImage_ = backImage_ = QImage();
  updateAccessibleName();
  // The size hint depends on the texts, so the parent layout has to ask for it again.
  updateGeometry();
  update();
}

void FlashcardView::setFlipped(bool flipped, bool animated) {
  flipped_ = flipped;
  const double target = flipped ? 1.0 : 0.0;
  if (animated) {
    spring_.setTarget(target, now());
    // A flip during a running turn only moves the target; the timer that is already running
    // carries on.
    if (!timer_.isActive()) timer_.start();
  } else {
    // The timer must stop as well, since rotation() takes a running timer to mean that the spring
    // is in motion.
    timer_.stop();
    spring_.jumpTo(target);
  }
  updateAccessibleName();
  update();
}

double FlashcardView::rotation() const {
  // At rest the angle is exactly 0 or 180, with no leftover from the spring's curve.
  if (!timer_.isActive()) return spring_.target() * 180;
  return spring_.value(now()) * 180;
}

void FlashcardView::tick() {
  if (spring_.settled(now())) {
    timer_.stop();
    // Drops the tiny remaining offset and speed, so the next flip starts from rest. The update
    // below then paints the final position.
    spring_.jumpTo(spring_.target());
  }
  update();
}

void FlashcardView::updateAccessibleName() {
  setAccessibleName(flipped_ ? QStringLiteral("Card back: ") + faces_.translation
                             : QStringLiteral("Card front: ") + faces_.sourceText);
}

QSize FlashcardView::sizeHint() const {
  const double width = 380 - 48;
  // From a width of 332, the shadow room takes 8 and the padding 32, which leaves 292 for wrapping
  // the text.
  const double inner = width - kShadowMargins.left() - kShadowMargins.right() - 2 * kPadding;
  const double front = textHeight(faces_.sourceText, frontFont(28), inner, kCentredWrap);
  // With a practically unlimited height, the translation shrinks here only if a word is too wide.
  // The card asks for the taller of its two faces, so flipping does not change its size.
  const double back = layoutBack(faces_, inner, 1e6).total;
  const double card = std::max<double>(kMinimumHeight, std::max(front, back) + 2 * kPadding);
  return QSize(int(width), int(std::ceil(card + kShadowMargins.top() + kShadowMargins.bottom())));
}

QSize FlashcardView::minimumSizeHint() const {
  return QSize(100, int(kMinimumHeight + kShadowMargins.top() + kShadowMargins.bottom()));
}

// The widget without its shadow room. It is both the painted shape and the area that accepts
// clicks.
QRectF FlashcardView::cardRect() const { return QRectF(rect()).marginsRemoved(kShadowMargins); }

void FlashcardView::paintFace(QPainter& p, const QRectF& content, bool back) const {
  const double w = content.width(), h = content.height();
  if (!back) {
    const double size = fittedSize(faces_.sourceText, 28, QFont::Bold, w, h);
    const QFont f = frontFont(size);
    // This holds only when fittedSize() fell back to its floor, where the text may still not fit,
    // so words may then break anywhere. The height below is measured with the same flags.
    const int flags = size <= 28 * kMinimumScale ? (kCentredWrap | Qt::TextWrapAnywhere) : kCentredWrap;
    const double th = textHeight(faces_.sourceText, f, w, flags);
    p.setFont(f);
    p.setPen(look::Color(Semantic::Primary).resolve());
    // Centres the text vertically; a text taller than the box starts at the top edge and is
    // limited to the box.
    p.drawText(QRectF(content.left(), content.top() + std::max(0.0, (h - th) / 2), w, std::min(th, h)), flags,
               faces_.sourceText);
    return;
  }
  // Must equal the spacing in layoutBack(), because the steps of y below walk through the same
  // stack that l.total adds up.
  constexpr double spacing = 8;
  const BackLayout l = layoutBack(faces_, w, h);
  const QColor secondary = look::Color(Semantic::Secondary).resolve();
  double y = content.top() + std::max(0.0, (h - l.total) / 2);
  p.setFont(sourceFont());
  p.setPen(secondary);
  p.drawText(QRectF(content.left(), y, w, l.sourceHeight), kCentredWrap, faces_.sourceText);
  y += l.sourceHeight + spacing;
  const double dividerWidth = std::min(100.0, w);
  p.fillRect(QRectF(content.center().x() - dividerWidth / 2, y, dividerWidth, 1),
             look::Color(Semantic::Separator).resolve());
  y += 1 + spacing;
  p.setFont(translationFont(l.translationSize));
  p.setPen(look::Color(Semantic::Primary).resolve());
  p.drawText(QRectF(content.left(), y, w, l.translationHeight), kCentredWrap, faces_.translation);
  y += l.translationHeight;
  if (faces_.readingAid) {
    y += spacing;
    p.setFont(aidFont());
    p.setPen(secondary);
    p.drawText(QRectF(content.left(), y, w, l.aidHeight), kCentredWrap, *faces_.readingAid);
    y += l.aidHeight;
  }
  if (!l.contextLines.isEmpty()) {
    y += spacing;
    p.setFont(contextFont());
    p.setPen(secondary);
    const double lh = QFontMetricsF(contextFont()).lineSpacing();
    for (const QString& line : l.contextLines) {
      p.drawText(QRectF(content.left(), y, w, lh), Qt::AlignHCenter | Qt::AlignTop, line);
      y += lh;
    }
  }
}

QImage FlashcardView::renderFace(bool back) const {
  const double dpr = devicePixelRatioF();
  // The image is sized in device pixels, while the ratio set on it keeps the drawing code in
  // widget coordinates: at a ratio of 2, a width of 332 becomes 664 pixels.
  QImage img(size() * dpr, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF card = cardRect();
  const QImage shadow =
      look::roundedShadow(size(), card.translated(0, 2), kCornerRadius, 5, 0.1);
  // Drawn first so that the card's fill lies over the shadow.
  p.drawImage(QPointF(0, 0), shadow);
  QPainterPath shape;
  shape.addRoundedRect(card, kCornerRadius, kCornerRadius);
  p.fillPath(shape, look::regularMaterial());
  // A 1-point line inside the edge, fading from the top-leading corner.
  QLinearGradient border(card.topLeft(), card.bottomRight());
  border.setColorAt(0, look::Color(Semantic::Accent).opacity(0.4).resolve());
  border.setColorAt(1, look::Color(Semantic::Accent).opacity(0.08).resolve());
  QPen pen(QBrush(border), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  p.setPen(pen);
  // The inset of half the pen width keeps the whole stroke inside the card, and the radius shrinks
  // by the same 0.5 to stay parallel to the edge.
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
  paintFace(p, card.adjusted(kPadding, kPadding, -kPadding, -kPadding), back);
  return img;
}

void FlashcardView::paintEvent(QPaintEvent*) {
  // Rendered on first need after the cache was cleared, so the frames of a turn reuse the images.
  if (frontImage_.isNull()) frontImage_ = renderFace(false);
  if (backImage_.isNull()) backImage_ = renderFace(true);
  const double progress = rotation() / 180;
  const QPointF c = cardRect().center();
  // Perspective 1: the eye sits one card width (or height) in front of the card.
  const double distance = std::max(width(), height());
  auto aboutVerticalAxis = [&](double degrees) {
    const double a = qDegreesToRadians(degrees);
    // A point x from the axis lands at x * cos(a) / (1 - x * sin(a) / distance). At 60 degrees and
    // distance 300, x = 100 goes to about 70 and x = -100 to about -39, so one side looks nearer.
    // As x is at most half the width and distance at least the full width, the divisor stays at
    // 0.5 or more.
    const QTransform r(std::cos(a), 0, -std::sin(a) / distance, 0, 1, 0, 0, 0, 1);
    // Moves the card's centre to the origin for the turn and back afterwards, which makes the
    // centre line the axis.
    return QTransform::fromTranslate(-c.x(), -c.y()) * r * QTransform::fromTranslate(c.x(), c.y());
  };
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  // The spring can swing past its target, so opacity is clamped while the angle is not: progress
  // 1.05 gives opacities 0 and 1, yet the card still turns to 189 degrees.
  const double front = std::clamp(1 - progress, 0.0, 1.0);
  const double back = std::clamp(progress, 0.0, 1.0);
  // At rest one opacity is 0 and that face is skipped; halfway through, both are drawn at 0.5.
  if (front > 0) {
    p.setTransform(aboutVerticalAxis(progress * 180));
    p.setOpacity(front);
    p.drawImage(QPointF(0, 0), frontImage_);
  }
  if (back > 0) {
    // The back is turned half a revolution itself, so it reads right once the card is flipped.
    p.setTransform(aboutVerticalAxis(progress * 180 + 180));
    p.setOpacity(back);
    p.drawImage(QPointF(0, 0), backImage_);
  }
}

void FlashcardView::mousePressEvent(QMouseEvent* e) {
  // A press on the shadow margin or with another button clears the flag, so the release that
  // follows is no click.
  pressed_ = e->button() == Qt::LeftButton && cardRect().contains(e->position());
}

void FlashcardView::mouseReleaseEvent(QMouseEvent* e) {
  const bool click = pressed_ && e->button() == Qt::LeftButton && cardRect().contains(e->position());
  // Cleared before the signal, so slots run with the press already finished.
  pressed_ = false;
  if (click) emit flipRequested();
}

// The images have the widget's size, so the paint after a resize must render them again.
void FlashcardView::resizeEvent(QResizeEvent*) { frontImage_ = backImage_ = QImage(); }

void FlashcardView::changeEvent(QEvent* e) {
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange ||
      e->type() == QEvent::FontChange) {
    // Colours and fonts are fixed in the images when they are rendered, so a repaint alone would
    // still show the old ones.
    frontImage_ = backImage_ = QImage();
    update();
  }
  QWidget::changeEvent(e);
}

}  // namespace gm
