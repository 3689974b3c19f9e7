/*
 * Paints the application's own buttons and a segmented choice built from radio buttons. Colours
 * are resolved during each paint rather than stored, so a repaint after an appearance change picks
 * up the new ones. Size hints come from the font and text, with padding that the paint code relies
 * on. In the segmented choice, a segment passes plain arrow keys to its group, which moves the
 * focus and clicks the neighbour; the resulting toggle then moves the group's single tab stop.
 */
#include "app/views/Buttons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QFontMetricsF>
#include <QKeyEvent>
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

// The 6 is the gap between icon and text that paintEvent() also uses, so the two must change
// together; the 24 is 12 of padding on either side. A 16-wide icon with text 50.3 wide gives 96.3,
// rounded up to 97 so the text is not cut.
QSize ProminentButton::sizeHint() const {
  const QFontMetricsF fm(font());
  const double iconWidth = icon().isNull() ? 0 : iconSize().width() + 6;
  return QSize(int(std::ceil(iconWidth + fm.horizontalAdvance(text()) + 24)), int(std::ceil(fm.height() + 10)));
}

// Replaces the style's drawing entirely, so the pressed, disabled and focused states have to be
// shown here.
void ProminentButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const look::Color tint = tint_.value_or(look::Color(look::Semantic::Accent));
  QColor fill = tint.resolve();
  if (isDown()) fill = fill.darker(115);
  // Comes after the pressed shade, so a disabled button is grey whatever its tint.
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
  // With a width of 97, a 16-wide icon and text 50.3 wide, the pair takes 72.3 and starts at
  // 12.35; the text follows at 34.35.
  const double left = (width() - (is.width() + 6 + textWidth)) / 2;
  icon().paint(&p, QRect(int(left), (height() - is.height()) / 2, is.width(), is.height()));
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

// There is no focus frame; the underline marks both hover and keyboard focus.
void LinkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor ink = look::Color(look::Semantic::Accent).resolve();
  if (isDown()) ink = ink.darker(120);
  if (!isEnabled()) ink = look::Color(look::Semantic::Tertiary).resolve();
  // The underline goes on a copy, because changing the widget's own font while painting would ask
  // for another paint.
  QFont f = font();
  f.setUnderline(underMouse() || hasFocus());
  p.setFont(f);
  p.setPen(ink);
  p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- Segments

namespace {

// Gives the segmented group the accessible role of a grouping. The name has to match the class's
// qualified name exactly, or the role is silently lost; null for other classes lets Qt go on to
// its other factories.
QAccessibleInterface* segmentedGroupAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("gm::SegmentedRadioGroup") && object && object->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
  return nullptr;
}

}  // namespace

SegmentButton::SegmentButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
  setFont(look::font(look::TextStyle::Callout));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  // Makes entering and leaving with the pointer repaint the segment, which the hover fill in
  // paintEvent() depends on.
  setAttribute(Qt::WA_Hover);
}

// Forms a pair with selectedText(): a light blue under near-black text in dark, a deep blue under
// white text in light. Changing one alone affects the contrast.
QColor SegmentButton::selectedFill() {
  return look::isDarkAppearance() ? QColor(110, 175, 255) : QColor(0, 90, 180);
}

QColor SegmentButton::selectedText() { return look::isDarkAppearance() ? QColor(16, 16, 16) : QColor(255, 255, 255); }

// Short options are held to a common minimum: text 40 wide would need 64 and gets 90, while text
// 80.5 wide gets 105.
QSize SegmentButton::sizeHint() const {
  const QFontMetricsF fm(font());
  return QSize(std::max(90, int(std::ceil(fm.horizontalAdvance(text()) + 24))), int(std::ceil(fm.height() + 8)));
}

void SegmentButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
  QColor ink = look::Color(look::Semantic::Primary).resolve();
  if (isChecked()) {
    QColor fill = selectedFill();
    if (isDown()) fill = fill.darker(110);
    p.fillPath(shape, fill);
    ink = selectedText();
  } else if (isDown() || underMouse()) {
    p.fillPath(shape, look::Color(look::Semantic::Quaternary).resolve());
  }
  if (!isEnabled()) ink = look::Color(look::Semantic::Tertiary).resolve();
  if (hasFocus()) {
    // A ring inside the segment, in its text colour: seen on the fill and off it.
    p.setPen(QPen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 3.5, 3.5);
  }
  p.setPen(ink);
  QFont f = font();
  // The size hint measures the regular weight, so a segment keeps its width when selected; the
  // padding takes up the wider bold text.
  if (isChecked()) f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.drawText(rect(), Qt::AlignCenter, text());
}

// The arrows are taken over only without modifiers and when the direct parent is the group; other
// keys keep the radio button's behaviour, such as Space to select.
void SegmentButton::keyPressEvent(QKeyEvent* event) {
  auto* owner = qobject_cast<SegmentedRadioGroup*>(parentWidget());
  const int key = event->key();
  if (owner && event->modifiers() == Qt::NoModifier &&
      (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down)) {
    owner->step(this, key == Qt::Key_Left || key == Qt::Key_Up ? -1 : 1);
    return;
  }
  QRadioButton::keyPressEvent(event);
}

SegmentedRadioGroup::SegmentedRadioGroup(const QString& accessibleName, const QStringList& options, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
  // The static initialiser runs once per process, so further groups do not install the factory
  // again.
  static const bool installed = [] {
    QAccessible::installFactory(segmentedGroupAccessible);
    return true;
  }();
  (void)installed;
  setAccessibleName(accessibleName);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  for (int i = 0; i < options.size(); ++i) {
    auto* b = new SegmentButton(options[i], this);
    // The button's id is its option index, which segment() looks up.
    group_->addButton(b, i);
    row->addWidget(b);
  }
  // A change of choice toggles two buttons and so runs this twice; that does no harm, as the tab
  // stops are worked out afresh from the current state.
  connect(group_, &QButtonGroup::buttonToggled, this, [this] { updateTabStops(); });
  updateTabStops();
}

// Moves one segment on and wraps at both ends. Adding count keeps the remainder from going
// negative: of three segments, left from the first gives (0 - 1 + 3) % 3 = 2, and right from the
// last gives (2 + 1 + 3) % 3 = 0.
void SegmentedRadioGroup::step(SegmentButton* from, int direction) {
  const QList<QAbstractButton*> buttons = group_->buttons();
  const qsizetype count = buttons.size();
  if (count == 0) return;
  const qsizetype at = buttons.indexOf(from);
  QAbstractButton* next = buttons[(at + direction + count) % count];
  next->setFocus(Qt::TabFocusReason);
  // A click, so the choice is made as by the pointer.
  if (!next->isChecked()) next->click();
}

// Tab stops at the group once, on the checked segment, or on the first while none is checked. The
// others still take focus by click, and the arrow keys reach them through step().
void SegmentedRadioGroup::updateTabStops() {
  const QList<QAbstractButton*> buttons = group_->buttons();
  QAbstractButton* stop = group_->checkedButton();
  if (!stop && !buttons.isEmpty()) stop = buttons.first();
  for (QAbstractButton* b : buttons) b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

// The cast holds because the constructor adds only SegmentButtons to the group; an index without a
// button gives null.
SegmentButton* SegmentedRadioGroup::segment(int index) const {
  return static_cast<SegmentButton*>(group_->button(index));
}

// Draws the track behind the segments, which are child widgets and paint over it; the layout's
// margins of 2 leave its rim visible.
void SegmentedRadioGroup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  p.fillPath(track, look::Color(look::Semantic::Quaternary).resolve());
  p.setPen(QPen(look::Color(look::Semantic::Separator).resolve(), 1));
  p.drawPath(track);
}

}  // namespace gm

