#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QString>
#include <functional>
#include <optional>

class QPainter;
class QWidget;

namespace gm::look {

// Sizes below are points: logical pixels at the screen's device pixel ratio.

// The named text styles every window uses, at the desktop sizes of the
// platform the design comes from.
enum class TextStyle { Caption, Caption2, Footnote, Subheadline, Callout, Body, Headline, Title3, Title2, Title };
enum class FontDesign { Default, Rounded, Monospaced };

double pointSize(TextStyle style);
// The system font at a size in points; the weight given or the style's own.
QFont systemFont(double points, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::Default);
QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt,
           FontDesign design = FontDesign::Default);

// True when the application palette is a dark one: every colour below follows it.
bool isDarkAppearance();

enum class Semantic {
  Primary,
  Secondary,
  Tertiary,
  Quaternary,
  Accent,
  Separator,
  ControlBackground,
  Blue,
  Green,
  Orange,
  Purple,
  Teal,
  Red,
  White,
  Black,
  Yellow,
};

// A colour as views hold it: a semantic or named colour resolved when drawn
// (so it follows light and dark), or a fixed one, with an opacity on top.
class Color {
 public:
  Color(Semantic semantic) : semantic_(semantic) {}  // NOLINT: converts like the named colours do
  explicit Color(const QColor& fixed) : fixed_(fixed) {}
  Color opacity(double factor) const;
  // The same colour as text is drawn in it: the status colours (green, orange,
  // red) take their darker variants on light backgrounds, and red a lighter one
  // on dark, so text keeps 4.5:1 against the windows, cards and badge capsules.
  Color forText() const;
  QColor resolve() const;
  QColor resolve(bool dark) const;
  bool operator==(const Color&) const = default;

 private:
  std::optional<Semantic> semantic_;
  std::optional<QColor> fixed_;
  double opacity_ = 1.0;
  bool text_ = false;
};

QColor semanticColor(Semantic semantic, bool dark);
// What semanticColor gives for text: the status colours' readable variants.
QColor semanticTextColor(Semantic semantic, bool dark);

// The "regular material" behind cards. The platform's material is translucent
// over a blur of what lies behind; X11 compositors offer no blur to ask for, and
// unblurred text behind a card would collide with the card's own, so it is opaque.
QColor regularMaterial(bool dark);
inline QColor regularMaterial() { return regularMaterial(isDarkAppearance()); }

// Fills a rectangle with the standard vertical gradient of a tint (lighter at the top).
void fillStandardGradient(QPainter& painter, const QPainterPath& shape, const QColor& tint);

// Runs `apply` now and again each time the widget's colours may have changed
// (its palette was resolved anew: light and dark switched, or the desktop's
// theme changed), for what a widget holds ready-made: pixmaps, style sheets,
// palette colours. It stops with the widget.
void followAppearance(QWidget* widget, std::function<void()> apply);

// Symbol names of the design, drawn from the freedesktop icon theme when it has
// a matching icon and by our own fallback drawing otherwise.
QString freedesktopIconName(const QString& symbolName);
// The symbol at `points` in `color`, ready for the screen's pixel ratio.
QPixmap symbolPixmap(const QString& symbolName, double points, const QColor& color, double devicePixelRatio = 1.0);
// True when the icon theme supplies the symbol (else our fallback draws it).
bool themeHasSymbol(const QString& symbolName);

// Black shadow of a rounded rectangle, blurred by `radius`, as an image the
// size of `canvas` to be drawn at its top-left corner.
QImage roundedShadow(const QSize& canvas, const QRectF& shape, double cornerRadius, double radius, double opacity);

}  // namespace gm::look
