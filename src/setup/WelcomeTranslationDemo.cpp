/*
 * Plays an endless loop of seven phases that acts out a word lookup and a passage translation,
 * painted entirely by hand. stateForPhase() gives the resting values of each phase, and
 * buildLoop() turns the differences between neighbouring phases into property animations.
 * paintEvent() draws whatever state_ holds at that moment, and set() asks for a repaint when a
 * value really changes. showEvent() restarts the loop from phase 0 and hideEvent() stops it.
 */
#include "setup/WelcomeTranslationDemo.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <cmath>

#include "app/views/LookAndFeel.h"

namespace gm {
namespace {

using look::Semantic;
using look::TextStyle;

// A damped spring from 0 to 1 with a response (period of the undamped
// oscillation) and a damping fraction, played over the time it takes to settle.
struct Spring {
  // In seconds. A response of 0.38 gives an omega() of about 16.5 radians per second.
  double response;
  // Must lie strictly between 0 and 1: at 1 the square roots below become 0 and are divided by,
  // and at 0 the spring would never settle.
  double damping;
  double omega() const { return 2 * M_PI / response; }
  double settleSeconds() const {
    // The envelope of the overshoot falls below 0.1 %.
    const double amplitude = 1 / std::sqrt(1 - damping * damping);
    // Solves amplitude * exp(-damping * omega * t) = 1/1000 for t. For the word card (0.38, 0.82)
    // the amplitude is about 1.75 and the result about 0.551 s, so durationMs() gives 551.
    return std::log(1000 * amplitude) / (damping * omega());
  }
  int durationMs() const { return int(std::lround(settleSeconds() * 1000)); }
  double value(double progress) const {
    // The formula is still up to 0.1 % off at the settling time; returning exactly 1 lands the
    // animation on its end value.
    if (progress >= 1) return 1;
    // Progress is turned back into seconds, so the spring has its stated response only when the
    // animation lasts durationMs().
    const double t = progress * settleSeconds();
    const double w0 = omega();
    const double wd = w0 * std::sqrt(1 - damping * damping);
    const double decay = std::exp(-damping * w0 * t);
    // At t = 0 the bracket is 1 and the result 0; the sine term makes the movement start from
    // rest. The result may pass 1 before it settles, by about 1 % for the word card.
    return 1 - decay * (std::cos(wd * t) + damping * w0 / wd * std::sin(wd * t));
  }
};

constexpr Spring kWordCardSpring{0.38, 0.82};
constexpr Spring kPassageCardSpring{0.4, 0.84};

// A custom easing type takes a plain function pointer without any context, so each spring needs a
// function of its own.
qreal wordCardSpring(qreal progress) { return kWordCardSpring.value(progress); }
qreal passageCardSpring(qreal progress) { return kPassageCardSpring.value(progress); }

QEasingCurve springCurve(qreal (*function)(qreal)) {
  QEasingCurve curve;
  curve.setCustomType(function);
  return curve;
}

// The standard timing curves: cubic Béziers through (0, 0) and (1, 1).
QEasingCurve bezier(QPointF c1, QPointF c2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
  return curve;
}
QEasingCurve easeInOut() { return bezier(QPointF(0.42, 0), QPointF(0.58, 1)); }
QEasingCurve easeOut() { return bezier(QPointF(0, 0), QPointF(0.58, 1)); }

constexpr double kSentenceRowHeight = 66;
constexpr double kResultRowHeight = 126;
constexpr double kRowSpacing = 8;
constexpr double kPaddingX = 16;
constexpr double kPaddingY = 12;
constexpr double kHighlightRowWidth = 330;
constexpr double kCardWidth = 356;

// The order must match the array in field(), because buildLoop() pairs a property name with its
// values by position. A new animated value needs an entry in both.
const char* const kAnimatedProperties[] = {"pointerX",        "badgeX",          "badgeOpacity",
                                           "wordFillOpacity", "highlightWidth",  "wordCardOpacity",
                                           "wordCardOffset",  "passageCardOpacity", "passageCardOffset"};

double field(const WelcomeTranslationDemo::DrawnState& s, int index) {
  const double values[] = {s.pointerX,       s.badgeX,         s.badgeOpacity,       s.wordFillOpacity,
                           s.highlightWidth, s.wordCardOpacity, s.wordCardOffset, s.passageCardOpacity,
                           s.passageCardOffset};
  return values[index];
}

const QString kDirection = QStringLiteral("EN \u2192 ES");
const QString kSentenceStart = QStringLiteral("The view from here is");
const QString kWord = QStringLiteral("wonderful");
const QString kSentence = QStringLiteral("The view from here is wonderful.");
const QString kSentenceTranslation = QStringLiteral("La vista desde aqu\u00ed es maravillosa.");

}  // namespace

// The script of the demo: in phase 1 the pointer goes to the word and the key badge appears, 2
// shows the word card, 3 takes it away, 4 moves the pointer back while the highlight grows, 5
// shows the badge again, and 6 shows the passage card.
WelcomeTranslationDemo::DrawnState WelcomeTranslationDemo::stateForPhase(int phase) {
  DrawnState s;
  const bool onWord = phase >= 1 && phase <= 3;
  // Horizontal positions are offsets from the centre of the sentence row, so they hold for any
  // widget width.
  s.pointerX = onWord ? 112 : -145;
  s.badgeX = onWord ? 116 : -141;
  s.badgeOpacity = (phase == 1 || phase == 5) ? 1 : 0;
  s.wordFillOpacity = (phase == 1 || phase == 2) ? 0.18 : 0;
  s.highlightWidth = phase >= 4 ? 300 : 0;
  s.wordCardOpacity = phase == 2 ? 1 : 0;
  // A hidden card rests 6 pixels lower, so it rises into place as it fades in.
  s.wordCardOffset = phase == 2 ? 0 : 6;
  s.passageCardOpacity = phase == 6 ? 1 : 0;
  s.passageCardOffset = phase == 6 ? 0 : 6;
  return s;
}

const QList<WelcomeTranslationDemo::Step>& WelcomeTranslationDemo::loopSteps() {
  // Each row holds phase, curve, animation time and wait, both in milliseconds. The wait includes
  // the animation: phase 1 moves for 800 ms and then rests for 100. As each wait is longer than
  // its animation, the waits alone set the length of a round, 7300 ms. Phase 0 has no animation
  // time, so the old highlight and card vanish at once.
  static const QList<Step> steps{
      {0, QEasingCurve(QEasingCurve::Linear), 0, 650},
      {1, easeInOut(), 800, 900},
      {2, springCurve(wordCardSpring), kWordCardSpring.durationMs(), 1600},
      {3, easeOut(), 250, 350},
      {4, easeInOut(), 1000, 1150},
      {5, easeOut(), 200, 650},
      {6, springCurve(passageCardSpring), kPassageCardSpring.durationMs(), 2000},
  };
  return steps;
}

WelcomeTranslationDemo::WelcomeTranslationDemo(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("Example of a word lookup and a passage translation"));
  state_ = stateForPhase(0);
  buildLoop();
}

// The animations write to this widget's properties, so they are stopped while it is still whole.
WelcomeTranslationDemo::~WelcomeTranslationDemo() { loop_.stop(); }

void WelcomeTranslationDemo::buildLoop() {
  const QList<Step>& steps = loopSteps();
  for (qsizetype i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    // The modulo closes the ring: for i = 0 and seven steps it gives index 6, so the first segment
    // leads from the passage card back to the start.
    const DrawnState from = stateForPhase(steps[(i + steps.size() - 1) % steps.size()].phase);
    const DrawnState to = stateForPhase(step.phase);
    auto* segment = new QParallelAnimationGroup;
    // The wait starts with the change and runs alongside its animation.
    segment->addAnimation(new QPauseAnimation(step.waitMs));
    for (int k = 0; k < int(std::size(kAnimatedProperties)); ++k) {
      // Only values that differ get an animation; from phase 2 to 3 these are the word fill and
      // the word card's opacity and offset. Exact comparison works because equal values come from
      // the same literals.
      if (field(from, k) == field(to, k)) continue;
      auto* move = new QPropertyAnimation(this, kAnimatedProperties[k]);
      // With a fixed start value each round is the same, wherever the property stood before.
      move->setStartValue(field(from, k));
      move->setEndValue(field(to, k));
      move->setDuration(step.animationMs);
      move->setEasingCurve(step.curve);
      segment->addAnimation(move);
    }
    // The group takes ownership of the segment, as the segment did of its animations. Segments
    // must be added in the order of loopSteps(), since the handler below uses a segment's index to
    // find its step.
    loop_.addAnimation(segment);
  }
  loop_.setLoopCount(-1);
  connect(&loop_, &QSequentialAnimationGroup::currentAnimationChanged, this, [this](QAbstractAnimation* current) {
    const int index = loop_.indexOfAnimation(current);
    if (index >= 0) setPhase(loopSteps()[index].phase);
  });
}

void WelcomeTranslationDemo::set(double& value, double v) {
  // Animations may report the same value many times; such calls cost no repaint.
  if (value == v) return;
  value = v;
  update();
}

void WelcomeTranslationDemo::setPhase(int phase) {
  if (phase_ == phase) return;
  phase_ = phase;
  emit phaseChanged(phase_);
}

void WelcomeTranslationDemo::showEvent(QShowEvent*) {
  // Each showing starts the loop over at phase 0.
  loop_.stop();
  // stop() leaves the animated values where they were, perhaps in the middle of a phase, so they
  // are put back by hand before the loop starts.
  state_ = stateForPhase(0);
  setPhase(0);
  update();
  loop_.start();
  loop_.setCurrentTime(0);
}

void WelcomeTranslationDemo::hideEvent(QHideEvent*) { loop_.stop(); }

QSize WelcomeTranslationDemo::sizeHint() const {
  // With the present constants this is 356 + 32 = 388 wide and 24 + 66 + 8 + 126 = 224 high.
  return QSize(int(std::ceil(std::max(kHighlightRowWidth, kCardWidth) + 2 * kPaddingX)),
               int(std::ceil(kPaddingY * 2 + kSentenceRowHeight + kRowSpacing + kResultRowHeight)));
}

void WelcomeTranslationDemo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF frame = QRectF(rect());
  {
    QPainterPath bg;
    bg.addRoundedRect(frame, 14, 14);
    p.fillPath(bg, look::Color(Semantic::Secondary).opacity(0.06).resolve());
  }
  const double contentHeight = kSentenceRowHeight + kRowSpacing + kResultRowHeight;
  // Spare height is split evenly above and below the content, which is 200 high: a widget of 300
  // starts it at 50. A widget that is too low keeps the 12 pixels at the top and is cut off at the
  // bottom.
  const double top = std::max(kPaddingY, (frame.height() - contentHeight) / 2);
  const QRectF row1(frame.left() + kPaddingX, top, frame.width() - 2 * kPaddingX, kSentenceRowHeight);
  const QRectF row2(row1.left(), row1.bottom() + kRowSpacing, row1.width(), kResultRowHeight);
  const QPointF c = row1.center();
  const QColor accent = look::Color(Semantic::Accent).resolve();

  // Selection highlight, hugging the right end of its row and growing leftwards.
  if (state_.highlightWidth > 0) {
    const QRectF hlRow(c.x() - kHighlightRowWidth / 2, c.y() - 13.5, kHighlightRowWidth, 27);
    QPainterPath hl;
    // The right edge stays 165 to the right of the centre and only the left edge moves; at the
    // full width of 300 it reaches 135 to the left of the centre.
    hl.addRoundedRect(QRectF(hlRow.right() - state_.highlightWidth, hlRow.top(), state_.highlightWidth, 27), 4, 4);
    QColor fill = accent;
    fill.setAlphaF(0.24 * accent.alphaF());
    p.fillPath(hl, fill);
  }

  // The sentence, "wonderful" on its own tinted chip.
  {
    const QFont regular = look::systemFont(16);
    const QFont semibold = look::systemFont(16, QFont::DemiBold);
    const QFontMetricsF fr(regular), fs(semibold);
    const double w1 = fr.horizontalAdvance(kSentenceStart);
    const double chipW = fs.horizontalAdvance(kWord) + 8;
    const double chipH = fs.height() + 4;
    // Centres the start of the sentence, a gap of 5 and the chip as one group. The chip's width
    // includes 4 pixels of padding on each side, which is why the word is drawn at chip.left() +
    // 4.
    const double x0 = c.x() - (w1 + 5 + chipW) / 2;
    // drawText() wants the baseline, not the top: with an ascent of 15 and a descent of 4 it lies
    // 5.5 below the centre of the row.
    const double baseline = c.y() - (fr.ascent() + fr.descent()) / 2 + fr.ascent();
    p.setPen(look::Color(Semantic::Primary).resolve());
    p.setFont(regular);
    p.drawText(QPointF(x0, baseline), kSentenceStart);
    const QRectF chip(x0 + w1 + 5, c.y() - chipH / 2, chipW, chipH);
    if (state_.wordFillOpacity > 0) {
      QPainterPath path;
      path.addRoundedRect(chip, 4, 4);
      QColor fill = accent;
      fill.setAlphaF(state_.wordFillOpacity * accent.alphaF());
      p.fillPath(path, fill);
    }
    p.setFont(semibold);
    p.drawText(QPointF(chip.left() + 4, baseline), kWord);
  }

  // The pointer, with its small drop shadow.
  {
    const double side = 22;
    const QColor ink = look::Color(Semantic::Primary).resolve();
    // This runs for every animation frame, so the symbol is rendered again only on the first paint
    // or when the ink colour or the screen's pixel ratio has changed.
    if (pointerCache_.isNull() || pointerCacheColor_ != ink ||
        pointerCache_.devicePixelRatio() != devicePixelRatioF()) {
      pointerCache_ = look::symbolPixmap(QStringLiteral("cursorarrow"), side, ink, devicePixelRatioF());
      pointerCacheColor_ = ink;
    }
    const QPointF at(c.x() + state_.pointerX - side / 2, c.y() + 24 - side / 2);
    // Painting on this copy detaches it, so the cached pointer keeps its colour.
    QPixmap shadow = pointerCache_;
    {
      QPainter sp(&shadow);
      // SourceIn keeps the alpha of the pointer and replaces its colour, which leaves a black
      // silhouette.
      sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      sp.fillRect(shadow.rect(), Qt::black);
    }
    p.save();
    // Four faint copies, slightly shifted, imitate a soft edge: where all of them overlap, the
    // black reaches 1 - 0.8^4, about 0.59.
    p.setOpacity(0.2);
    for (const QPointF d : {QPointF(0, 1), QPointF(-0.7, 1.5), QPointF(0.7, 1.5), QPointF(0, 2)})
      p.drawPixmap(at + d, shadow);
    p.restore();
    p.drawPixmap(at, pointerCache_);
  }

  // The key badge.
  if (state_.badgeOpacity > 0) {
    const QFont f = look::font(TextStyle::Caption, QFont::Bold);
    const QFontMetricsF fm(f);
    const QString text = QStringLiteral("Ctrl+Alt+Space");
    const QSizeF size(fm.horizontalAdvance(text) + 16, fm.height() + 8);
    const QRectF badge(c.x() + state_.badgeX - size.width() / 2, c.y() + 46 - size.height() / 2, size.width(),
                       size.height());
    p.save();
    // Set on the painter, so the fill, outline and text of the badge fade together; restore()
    // keeps it from reaching the cards.
    p.setOpacity(state_.badgeOpacity);
    QPainterPath capsule;
    capsule.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    p.fillPath(capsule, look::regularMaterial());
    p.setPen(look::Color(Semantic::Separator).resolve());
    p.drawPath(capsule);
    p.setFont(f);
    p.setPen(look::Color(Semantic::Primary).resolve());
    p.drawText(badge, Qt::AlignCenter, text);
    p.restore();
  }

  // The result cards, at the top of their row.
  const double cardX = row2.center().x() - kCardWidth / 2;
  if (state_.wordCardOpacity > 0) {
    p.save();
    p.setOpacity(state_.wordCardOpacity);
    paintCard(p, QRectF(cardX, row2.top() + state_.wordCardOffset, kCardWidth, kResultRowHeight), true);
    p.restore();
  }
  if (state_.passageCardOpacity > 0) {
    p.save();
    p.setOpacity(state_.passageCardOpacity);
    paintCard(p, QRectF(cardX, row2.top() + state_.passageCardOffset, kCardWidth, kResultRowHeight), false);
    p.restore();
  }
}

void WelcomeTranslationDemo::paintCard(QPainter& p, const QRectF& area, bool wordCard) const {
  const QFont caption = look::font(TextStyle::Caption);
  const QFont captionBold = look::font(TextStyle::Caption, QFont::Bold);
  const QFont captionSemibold = look::font(TextStyle::Caption, QFont::DemiBold);
  const QFont caption2 = look::font(TextStyle::Caption2);
  const QFont caption2Bold = look::font(TextStyle::Caption2, QFont::Bold);
  const QColor primary = look::Color(Semantic::Primary).resolve();
  const QColor secondary = look::Color(Semantic::Secondary).resolve();
  const double padY = wordCard ? 10 : 11;
  const double spacing = wordCard ? 5 : 6;
  auto h = [](const QFont& f) { return QFontMetricsF(f).height(); };

  const QFont translationFont = wordCard ? look::systemFont(20, QFont::Bold) : look::systemFont(17, QFont::Bold);
  // This sum must mirror the steps of y in the drawing code below. A line or gap changed in only
  // one of them makes the text run out of the card or leaves a hole.
  double height = padY * 2 + h(caption2Bold);
  if (wordCard) {
    height += spacing + h(captionBold) + spacing + h(translationFont) + spacing + h(caption) + 1 + h(captionSemibold);
  } else {
    height += spacing + h(caption) + spacing + h(translationFont);
  }
  // The area gives only the position and width; the height follows from the fonts.
  const QRectF card(area.left(), area.top(), area.width(), height);

  // Shadow, material, green outline.
  const double blur = 7;
  // Leaves two blur radii, 14 pixels, free on every side for the shadow to fade out, so a card 356
  // wide gets a canvas of 384. The image is then drawn 14 pixels up and to the left, plus 3 down
  // to let the shadow fall below the card.
  const QSize canvas(int(std::ceil(card.width() + 4 * blur)), int(std::ceil(card.height() + 4 * blur)));
  const QImage shadow =
      look::roundedShadow(canvas, QRectF(2 * blur, 2 * blur, card.width(), card.height()), 12, blur, 0.14);
  p.drawImage(card.topLeft() + QPointF(-2 * blur, -2 * blur + 3), shadow);
  QPainterPath shape;
  shape.addRoundedRect(card, 12, 12);
  p.fillPath(shape, look::regularMaterial());
  p.setPen(QPen(look::Color(Semantic::Green).opacity(0.72).resolve(), 1.5));
  p.drawPath(shape);

  const double left = card.left() + 13;
  const double right = card.right() - 13;
  double y = card.top() + padY;
  // Takes the top of a line and adds the ascent, so the code below can move y by whole line
  // heights.
  auto text = [&](const QFont& f, const QColor& color, double x, double lineTop, const QString& s) {
    p.setFont(f);
    p.setPen(color);
    p.drawText(QPointF(x, lineTop + QFontMetricsF(f).ascent()), s);
  };

  // Header: direction, space, speaker.
  text(caption2Bold, secondary, left, y, kDirection);
  const double speaker = look::pointSize(TextStyle::Caption);
  // Ends at the right padding and is centred on the height of the header line, whose font differs
  // from the one that sizes the symbol.
  p.drawPixmap(QPointF(right - speaker, y + (h(caption2Bold) - speaker) / 2),
               look::symbolPixmap(QStringLiteral("speaker.wave.2"), speaker, secondary, p.device()->devicePixelRatioF()));
  y += h(caption2Bold) + spacing;

  if (wordCard) {
    // "wonderful" and "adj." on one baseline.
    const double ascent = std::max(QFontMetricsF(captionBold).ascent(), QFontMetricsF(caption2).ascent());
    p.setFont(captionBold);
    p.setPen(primary);
    p.drawText(QPointF(left, y + ascent), kWord);
    p.setFont(caption2);
    p.setPen(secondary);
    // Placed by the measured width of the word, as the two parts use different fonts.
    p.drawText(QPointF(left + QFontMetricsF(captionBold).horizontalAdvance(kWord) + 5, y + ascent),
               QStringLiteral("adj."));
    y += h(captionBold) + spacing;
    text(translationFont, primary, left, y, QStringLiteral("maravilloso"));
    y += h(translationFont) + spacing;
    text(caption, secondary, left, y, kSentence);
    y += h(caption) + 1;
    text(captionSemibold, primary, left, y, kSentenceTranslation);
  } else {
    // Here the source comes first and the translation is the large line, while the word card puts
    // its large word above the pair of sentences.
    text(caption, secondary, left, y, kSentence);
    y += h(caption) + spacing;
    text(translationFont, primary, left, y, kSentenceTranslation);
  }
}

}  // namespace gm
