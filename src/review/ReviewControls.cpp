/*
 * Small Qt controls that take their colours from look::Color and resolve them to concrete values
 * when applied. The label, the buttons and the picker store the result in a palette, icon or style
 * sheet, so each rebuilds it in changeEvent() on a palette change. The divider resolves its colour
 * while painting and keeps nothing. In the label and the picker, applying_ stops their own update
 * from triggering another.
 */
#include "review/ReviewControls.h"

#include <QEvent>
#include <QPainter>

namespace gm {

namespace {
// Red, green and blue run from 0 to 255 but alpha from 0 to 1: opaque white gives "rgba(255, 255,
// 255, 1)".
QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}
}  // namespace

// ---- SemanticLabel

SemanticLabel::SemanticLabel(const QString& text, const QFont& font, look::Color color, QWidget* parent)
    : QLabel(text, parent), color_(color) {
  setFont(font);
  // Without this, QLabel would guess the format and could render text containing tags as rich
  // text.
  setTextFormat(Qt::PlainText);
  applyColor();
}

void SemanticLabel::setColor(look::Color color) {
  color_ = color;
  applyColor();
}

void SemanticLabel::applyColor() {
  // setPalette() can deliver a PaletteChange before it returns; the flag keeps changeEvent() from
  // calling back into this function.
  applying_ = true;
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, color_.forText().resolve());
  setPalette(pal);
  applying_ = false;
}

void SemanticLabel::changeEvent(QEvent* e) {
  QLabel::changeEvent(e);
  // A new appearance reaches a widget as a change of its resolved palette.
  if (!applying_ && e->type() == QEvent::PaletteChange) applyColor();
}

// ---- SymbolButton

SymbolButton::SymbolButton(const QString& symbol, look::Color color, double points, QWidget* parent)
    : QToolButton(parent), symbol_(symbol), color_(color), points_(points) {
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The icon size is cut to whole units, so 12.5 points gives 12, while applyIcon() still passes
  // 12.5 to the pixmap.
  setIconSize(QSize(int(points), int(points)));
  setCursor(Qt::PointingHandCursor);
  applyIcon();
}

// Draws the symbol with its colour baked in, at the current device pixel ratio. The disabled
// pixmap is supplied at 40% opacity, so Qt doesn't derive its own.
void SymbolButton::applyIcon() {
  QIcon icon;
  const double dpr = devicePixelRatioF();
  icon.addPixmap(look::symbolPixmap(symbol_, points_, color_.resolve(), dpr), QIcon::Normal);
  icon.addPixmap(look::symbolPixmap(symbol_, points_, color_.opacity(0.4).resolve(), dpr), QIcon::Disabled);
  setIcon(icon);
}

void SymbolButton::changeEvent(QEvent* e) {
  QToolButton::changeEvent(e);
  // No guard is needed here, since setting an icon leaves the palette alone.
  if (e->type() == QEvent::PaletteChange) applyIcon();
}

// ---- SymbolPushButton

SymbolPushButton::SymbolPushButton(const QString& symbol, double points, QWidget* parent)
    : QPushButton(parent), symbol_(symbol), points_(points) {
  setIconSize(QSize(int(points), int(points)));
  applyIcon();
}

// Unlike SymbolButton, the colours are fixed: Primary when enabled, Tertiary when disabled.
void SymbolPushButton::applyIcon() {
  QIcon icon;
  const double dpr = devicePixelRatioF();
  const look::Color ink(look::Semantic::Primary);
  icon.addPixmap(look::symbolPixmap(symbol_, points_, ink.resolve(), dpr), QIcon::Normal);
  icon.addPixmap(look::symbolPixmap(symbol_, points_, look::Color(look::Semantic::Tertiary).resolve(), dpr),
                 QIcon::Disabled);
  setIcon(icon);
}

void SymbolPushButton::changeEvent(QEvent* e) {
  QPushButton::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) applyIcon();
}

// ---- Divider

Divider::Divider(QWidget* parent) : QWidget(parent) {
  // One unit high at any width; the layout may stretch it sideways only.
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), look::Color(look::Semantic::Separator).resolve());
}

// ---- SegmentedPicker

SegmentedPicker::SegmentedPicker(const QStringList& options, QWidget* parent) : QTabBar(parent) {
  // Tabs are appended in order, so a tab's index is its option's position in the list.
  for (const QString& o : options) addTab(o);
  setExpanding(true);
  setDrawBase(false);
  setDocumentMode(true);
  setUsesScrollButtons(false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  applyStyle();
}

void SegmentedPicker::applyStyle() {
  applying_ = true;
  const bool dark = look::isDarkAppearance();
  const QColor track = look::Color(look::Semantic::Quaternary).resolve();
  const QColor selected = dark ? QColor(99, 99, 102) : QColor(255, 255, 255);
  const QColor text = look::Color(look::Semantic::Primary).resolve();
  const QColor border = look::Color(look::Semantic::Separator).resolve();
  // The placeholders are numbered by argument, not by appearance: %1 track, %2 selected segment,
  // %3 text, %4 border. The transparent border on unselected tabs keeps a segment's size unchanged
  // when selected.
  const QString sheet = QStringLiteral("QTabBar { background: %1; border-radius: 6px; }"
                                       "QTabBar::tab { background: transparent; color: %3; border: 1px solid transparent;"
                                       " border-radius: 5px; margin: 1px; padding: 2px 10px; min-height: 16px; }"
                                       "QTabBar::tab:selected { background: %2; border-color: %4; }")
                            .arg(rgba(track), rgba(selected), rgba(text), rgba(border));
  // Setting a sheet restyles the widget even if the text is the same, so an unchanged one is
  // skipped.
  if (sheet != styleSheet()) setStyleSheet(sheet);
  applying_ = false;
}

void SegmentedPicker::changeEvent(QEvent* e) {
  QTabBar::changeEvent(e);
  if (!applying_ && e->type() == QEvent::PaletteChange) applyStyle();
}

}  // namespace gm
