/*
 * Switches the whole running application between the desktop's own look and a forced light or dark
 * one. A stored string becomes a mode, and apply() turns the mode into an application style and
 * palette, then makes the existing widgets resolve their colours again. The first apply() also
 * records the desktop's style name in a process-wide record, which a later return to system reads.
 * Forced looks draw through a Fusion proxy that paints its own check box and radio indicators.
 */
#include "app/views/AppearanceMode.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOption>
#include <QStyle>
#include <QStyleFactory>

#include "platform/core/UserDefaults.h"

namespace gm {
namespace {

// The desktop's own look, remembered the first time a look is forced.
struct DesktopLook {
  // Kept apart from styleName because an empty name is a possible captured value; testing the name
  // alone would capture again later, when a forced style may already be in place.
  bool captured = false;
  QString styleName;
};

// One record for the process, created on first use, so that successive apply() calls see the same
// captured style.
DesktopLook& desktopLook() {
  static DesktopLook look;
  return look;
}

// Colours for the forced dark look. Window (45) is lighter than Base (30), so input fields look
// sunken, and its low lightness is also what LookStyle tests to recognise dark.
QPalette darkPalette() {
  QPalette p;
  const QColor window(45, 45, 45), base(30, 30, 30), text(230, 230, 230), disabled(127, 127, 127);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Light, QColor(70, 70, 70));
  p.setColor(QPalette::Midlight, QColor(58, 58, 58));
  p.setColor(QPalette::Mid, QColor(40, 40, 40));
  p.setColor(QPalette::Dark, QColor(20, 20, 20));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Link, QColor(90, 160, 255));
  p.setColor(QPalette::LinkVisited, QColor(170, 130, 255));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::white);
  // setColor without a group writes the active, inactive and disabled groups alike, so the
  // disabled overrides have to come after the general ones or they would be overwritten.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabled);
  }
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
  return p;
}

// The light counterpart of darkPalette(). Its window lightness of 239 puts LookStyle on its light
// branch.
QPalette lightPalette() {
  QPalette p;
  const QColor window(239, 239, 239), base(Qt::white), text(Qt::black), disabled(120, 120, 120);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
  p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Light, Qt::white);
  p.setColor(QPalette::Midlight, QColor(227, 227, 227));
  p.setColor(QPalette::Mid, QColor(160, 160, 160));
  p.setColor(QPalette::Dark, QColor(160, 160, 160));
  p.setColor(QPalette::Shadow, QColor(105, 105, 105));
  p.setColor(QPalette::Link, QColor(0, 0, 255));
  p.setColor(QPalette::LinkVisited, QColor(255, 0, 255));
  p.setColor(QPalette::Highlight, QColor(48, 140, 198));
  p.setColor(QPalette::HighlightedText, Qt::white);
  // As in the dark palette, these must follow the calls that fill all groups.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabled);
  }
  return p;
}

// Fusion, with check boxes and radio buttons whose edges stand out from the
// window and the cards (Fusion outlines them in a shade of the window colour,
// about 1.3:1 in dark): a 3:1 edge, and the accent when on.
class LookStyle : public QProxyStyle {
 public:
  // The proxy takes ownership of the Fusion style it wraps.
  LookStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // Everything but the two indicators stays Fusion's own drawing.
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const QPalette& pal = option->palette;
    // The look is read from the option's palette rather than from the stored mode, so the
    // indicator suits the colours it is drawn among: 45 counts as dark, 239 as light.
    const bool dark = pal.color(QPalette::Window).lightness() < 128;
    const bool enabled = option->state & State_Enabled;
    // A partly checked box is filled like a checked one; only the mark drawn later tells them
    // apart.
    const bool on = option->state & (State_On | State_NoChange);
    const bool pressed = option->state & State_Sunken;
    QColor edge = dark ? QColor(150, 150, 150) : QColor(118, 118, 118);
    QColor fill = pal.color(QPalette::Base);
    QColor accent = pal.color(QPalette::Highlight);
    if (on) {
      fill = enabled ? accent : edge;
      edge = enabled ? (dark ? accent : accent.darker(125)) : edge;
    }
    // A darker() factor below 100 lightens, so a press shows in both looks: in dark, a Base of 30
    // rises to about 37 (30 / 0.8), while in light, white falls to about 232 (255 / 1.1).
    if (pressed) fill = fill.darker(dark ? 80 : 110);
    if (!enabled) {
      edge.setAlphaF(0.5f);
      // An unchecked disabled box keeps an opaque fill; only its edge fades.
      fill.setAlphaF(on ? 0.5f : 1.0f);
    }
    // The indicator is the largest square that fits, centred in the rectangle. The half-pixel
    // shift and the side less one put the one-pixel pen on pixel centres, inside the rectangle. A
    // 20 by 14 rectangle at the origin gives side 14 and a 13 by 13 box at (3.5, 0.5).
    const double side = std::min(option->rect.width(), option->rect.height());
    const QRectF box(option->rect.x() + (option->rect.width() - side) / 2.0 + 0.5,
                     option->rect.y() + (option->rect.height() - side) / 2.0 + 0.5, side - 1, side - 1);
    // The painter belongs to the caller, so pen, brush and render hint are put back by restore()
    // at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(edge, 1));
    painter->setBrush(fill);
    if (element == PE_IndicatorRadioButton) {
      painter->drawEllipse(box);
      if (option->state & State_On) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::white);
        // The dot's radius follows the indicator: 2.52 for a side of 14.
        const double r = side * 0.18;
        painter->drawEllipse(box.center(), r, r);
      }
    } else {
      painter->drawRoundedRect(box, 2.5, 2.5);
      // The mark's stroke grows with the box but never goes below 1.5: a side of 12 gives 1.44 and
      // is raised, a side of 14 gives 1.68.
      painter->setPen(QPen(Qt::white, std::max(1.5, side * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter->setBrush(Qt::NoBrush);
      if (option->state & State_NoChange) {
        painter->drawLine(QPointF(box.left() + side * 0.25, box.center().y()),
                          QPointF(box.right() - side * 0.25, box.center().y()));
      } else if (option->state & State_On) {
        // A tick in fractions of the box: down from the left to the low point at 71% of the
        // height, then up to the right.
        QPainterPath mark;
        mark.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        mark.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.71);
        mark.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.31);
        painter->drawPath(mark);
      }
    }
    painter->restore();
  }
};

// LookStyle declares no Q_OBJECT, so qobject_cast cannot identify it; the C++ cast can.
bool lookStyleActive() { return dynamic_cast<LookStyle*>(qApp->style()) != nullptr; }

// Does nothing when the named style is already active, whatever its letter case. A name the
// factory does not know creates no style and leaves the current one in place.
void setStyleNamed(const QString& name) {
  if (qApp->style() && qApp->style()->name().compare(name, Qt::CaseInsensitive) == 0) return;
  if (QStyle* style = QStyleFactory::create(name)) QApplication::setStyle(style);
}

}  // namespace

QList<AppearanceMode> AppearanceMode::allCases() { return {system, light, dark}; }

QString AppearanceMode::rawValue() const {
  switch (value_) {
    case light:
      return QStringLiteral("light");
    case dark:
      return QStringLiteral("dark");
    case system:
      break;
  }
  return QStringLiteral("system");
}

// Compares against rawValue() of each case, so reading and writing share one set of strings. A new
// mode has to be added to allCases() to be readable here.
std::optional<AppearanceMode> AppearanceMode::fromRawValue(const QString& raw) {
  for (AppearanceMode m : allCases()) {
    if (m.rawValue() == raw) return m;
  }
  return std::nullopt;
}

QString AppearanceMode::label() const {
  switch (value_) {
    case light:
      return QStringLiteral("Light");
    case dark:
      return QStringLiteral("Dark");
    case system:
      break;
  }
  return QStringLiteral("System");
}

std::optional<AppearanceMode::ColorScheme> AppearanceMode::preferredColorScheme() const {
  switch (value_) {
    case light:
      return ColorScheme::light;
    case dark:
      return ColorScheme::dark;
    case system:
      break;
  }
  return std::nullopt;
}

// There are two fallbacks: a missing value is read as "system", and a string that matches no mode
// becomes system as well.
AppearanceMode AppearanceMode::stored() {
  const QString raw = UserDefaults::standard().stringForKey(kDefaultsKey).value_or(QStringLiteral("system"));
  return fromRawValue(raw).value_or(system);
}

void AppearanceMode::applyStored() { apply(stored()); }

// The capture has to come before the switch, since afterwards the active style may be LookStyle
// and the desktop's name would be lost. It happens once, even if the first mode applied is system;
// the style then already has the captured name and is left alone.
void AppearanceMode::apply(AppearanceMode mode) {
  // Without an application object there is no style or palette to change, and nothing is captured
  // either.
  if (!qApp) return;
  DesktopLook& look = desktopLook();
  if (!look.captured) {
    look.captured = true;
    look.styleName = qApp->style() ? qApp->style()->name() : QString();
  }
  switch (mode.value()) {
    case system:
      // Back to the desktop's own: its style, and the platform theme's palette
      // (an application palette that sets no role is dropped).
      if (!look.styleName.isEmpty()) setStyleNamed(look.styleName);
      QApplication::setPalette(QPalette());
      break;
    case light:
    case dark:
      // Fusion draws every control from the palette; desktop styles may not.
      if (!lookStyleActive()) QApplication::setStyle(new LookStyle);
      // Going from light to dark or back keeps the LookStyle in place and replaces only the
      // palette.
      QApplication::setPalette(mode.value() == dark ? darkPalette() : lightPalette());
      break;
  }
  // Widgets already on screen keep the palette they resolved before; each is
  // told to resolve it again, so every open window changes at once (those whose
  // colours change get a PaletteChange, which the custom-drawn views follow).
  QEvent change(QEvent::ApplicationPaletteChange);
  // sendEvent delivers before it returns, so one event on the stack can serve the whole loop.
  for (QWidget* w : QApplication::allWidgets()) QCoreApplication::sendEvent(w, &change);
}

}  // namespace gm
