/*
 * Turns the design's names for text styles, colours and symbols into Qt fonts, colours and
 * pixmaps. A Color keeps a semantic name or a fixed colour and is resolved against the application
 * palette at each call, so a stored QColor or pixmap goes stale unless followAppearance() makes it
 * again. Symbols go from their design name to an icon theme name, and to drawFallback() when the
 * theme has no match; either way symbolPixmap() delivers one colour on transparency. The chosen
 * font families and the icon theme check are function statics, settled at first use and kept while
 * the program runs.
 */
#include "app/views/LookAndFeel.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QtMath>
#include <cmath>
#include <vector>

namespace gm::look {
namespace {

// Families in order of preference for each design; the first installed one wins.
const QStringList& familiesFor(FontDesign design) {
  static const QStringList sans{"Noto Sans", "DejaVu Sans"};
  static const QStringList rounded{"Nunito", "M PLUS Rounded 1c", "Comfortaa", "Noto Sans", "DejaVu Sans"};
  static const QStringList mono{"Noto Sans Mono", "DejaVu Sans Mono"};
  switch (design) {
    case FontDesign::Rounded: return rounded;
    case FontDesign::Monospaced: return mono;
    // Default leaves the switch and shares the sans list with any value outside the enum.
    case FontDesign::Default: break;
  }
  return sans;
}

// The answer is cached for each design, so a font installed while the program runs is not noticed.
// With DejaVu Sans as the one listed family installed, Rounded passes over its first four names
// and takes the fifth.
QString installedFamily(FontDesign design) {
  static QHash<int, QString> cache;
  const int key = int(design);
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  const QStringList installed = QFontDatabase::families();
  QString chosen;
  for (const QString& f : familiesFor(design)) {
    if (installed.contains(f, Qt::CaseInsensitive)) {
      chosen = f;
      break;
    }
  }
  // None of the preferred families is installed: take the desktop's own fixed or general font, so
  // that the family is still a deliberate choice for the design.
  if (chosen.isEmpty()) {
    chosen = design == FontDesign::Monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                                              : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  }
  cache.insert(key, chosen);
  return chosen;
}

// Replaces the colour's alpha instead of scaling it; Color::resolve() is the place where opacities
// multiply. The clamp keeps setAlphaF() within its range of 0 to 1.
QColor withAlpha(QColor c, double a) {
  c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
  return c;
}

// The application's palette, not a widget's: a palette set on one widget does not change the
// semantic colours.
QPalette appPalette() { return QGuiApplication::palette(); }

}  // namespace

double pointSize(TextStyle style) {
  switch (style) {
    case TextStyle::Caption: return 10;
    case TextStyle::Caption2: return 10;
    case TextStyle::Footnote: return 10;
    case TextStyle::Subheadline: return 11;
    case TextStyle::Callout: return 12;
    case TextStyle::Body: return 13;
    case TextStyle::Headline: return 13;
    case TextStyle::Title3: return 15;
    case TextStyle::Title2: return 17;
    case TextStyle::Title: return 22;
  }
  // Reached just for a value outside the enum, which gets the Body size.
  return 13;
}

QFont systemFont(double points, QFont::Weight weight, FontDesign design) {
  QFont f(installedFamily(design));
  // A point of the design is one logical pixel; Qt sizes fonts in typographic
  // points at the screen's logical DPI, so convert.
  double dpi = 96.0;
  // Without a primary screen the 96 dpi above stands. At 96 dpi a size of 13 becomes 13 * 72 / 96
  // = 9.75 typographic points, which is 13 logical pixels again.
  if (const QScreen* s = QGuiApplication::primaryScreen()) dpi = s->logicalDotsPerInchY();
  f.setPointSizeF(points * 72.0 / dpi);
  f.setWeight(weight);
  // The hint guides Qt's substitute when the family cannot supply the font, so monospaced text
  // still gets a fixed-width face.
  f.setStyleHint(design == FontDesign::Monospaced ? QFont::Monospace : QFont::SansSerif);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// A weight passed in wins over the style's own. Headline and Body are both 13 points, so the bold
// default is what sets them apart.
QFont font(TextStyle style, std::optional<QFont::Weight> weight, FontDesign design) {
  QFont::Weight w = QFont::Normal;
  if (style == TextStyle::Headline) w = QFont::Bold;
  return systemFont(pointSize(style), weight.value_or(w), design);
}

// Lightness runs from 0 to 255 and is split in the middle: a window colour of (38, 38, 40) has
// lightness 39 and counts as dark.
bool isDarkAppearance() { return appPalette().color(QPalette::Window).lightness() < 128; }

// `dark` picks between the fixed pairs and the opacities, while the text colour, Accent and
// ControlBackground come from the current palette whatever `dark` says. Passing a value other than
// isDarkAppearance() therefore mixes the two appearances.
QColor semanticColor(Semantic semantic, bool dark) {
  const QPalette pal = appPalette();
  // Label colours are the text colour with the label hierarchy's opacities.
  const QColor text = pal.color(QPalette::WindowText);
  switch (semantic) {
    case Semantic::Primary: return text;
    case Semantic::Secondary: return withAlpha(text, dark ? 0.55 : 0.5);
    case Semantic::Tertiary: return withAlpha(text, dark ? 0.25 : 0.26);
    case Semantic::Quaternary: return withAlpha(text, dark ? 0.1 : 0.1);
    case Semantic::Accent: return pal.color(QPalette::Highlight);
    // Built on pure black or white instead of the text colour, so a tinted text colour does not
    // tint the lines.
    case Semantic::Separator: return withAlpha(dark ? QColor(255, 255, 255) : QColor(0, 0, 0), dark ? 0.1 : 0.1);
    case Semantic::ControlBackground: return pal.color(QPalette::Base);
    case Semantic::Blue: return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case Semantic::Green: return dark ? QColor(50, 215, 75) : QColor(40, 205, 65);
    case Semantic::Orange: return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case Semantic::Purple: return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    case Semantic::Teal: return dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
    case Semantic::Red: return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case Semantic::White: return QColor(255, 255, 255);
    case Semantic::Black: return QColor(0, 0, 0);
    case Semantic::Yellow: return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
  }
  return text;
}

QColor semanticTextColor(Semantic semantic, bool dark) {
  switch (semantic) {
    // Chosen against the lightest and darkest grounds they are drawn on (window,
    // section card, the badge's own tinted capsule), with room for antialiasing.
    case Semantic::Green: return dark ? QColor(80, 225, 100) : QColor(0, 95, 30);
    case Semantic::Orange: return dark ? QColor(255, 180, 70) : QColor(145, 52, 0);
    case Semantic::Red: return dark ? QColor(255, 145, 135) : QColor(185, 0, 18);
    // The other colours have no text variant and look the same as text and as fill.
    default: break;
  }
  return semanticColor(semantic, dark);
}

// Marks a copy and leaves the original as it is. The mark has no effect on a fixed colour, because
// resolve() looks at fixed_ first.
Color Color::forText() const {
  Color c = *this;
  c.text_ = true;
  return c;
}

// Factors multiply: opacity(0.5) applied twice leaves 0.25. Nothing is clamped here, so callers
// keep the factors within 0 to 1.
Color Color::opacity(double factor) const {
  Color c = *this;
  c.opacity_ *= factor;
  return c;
}

// Each constructor sets exactly one of semantic_ and fixed_, which is why semantic_ can be
// dereferenced once fixed_ is empty. The opacity scales the alpha the colour already has:
// Secondary in dark has 0.55, and with opacity(0.25) it ends at about 0.14.
QColor Color::resolve(bool dark) const {
  QColor c = fixed_ ? *fixed_ : text_ ? semanticTextColor(*semantic_, dark) : semanticColor(*semantic_, dark);
  c.setAlphaF(float(c.alphaF() * opacity_));
  return c;
}

QColor Color::resolve() const { return resolve(isDarkAppearance()); }

QColor regularMaterial(bool dark) {
  return dark ? QColor(38, 38, 40) : QColor(246, 246, 248);
}

// The gradient spans the bounding box of the shape, so its ends fall on the shape's top and bottom
// whatever its height. The factor 118 makes the top 18 percent brighter; the bottom is the tint
// itself.
void fillStandardGradient(QPainter& painter, const QPainterPath& shape, const QColor& tint) {
  const QRectF r = shape.boundingRect();
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, tint.lighter(118));
  g.setColorAt(1, tint);
  painter.fillPath(shape, g);
}

namespace {

// An event filter that is also a child of the widget it watches, so Qt deletes it, and the
// callback it holds, together with the widget.
class AppearanceFollower : public QObject {
 public:
  AppearanceFollower(QWidget* widget, std::function<void()> apply) : QObject(widget), apply_(std::move(apply)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // What apply() sets may itself change the palette: that is no new appearance.
    if (!applying_ && (e->type() == QEvent::PaletteChange || e->type() == QEvent::ThemeChange)) run();
    // Passes the event on, so the widget still handles its own palette change.
    return false;
  }

 public:
  // The flag is up just while apply_() runs. It masks the change events that apply_() causes
  // directly; without it a callback that sets a palette would call itself again.
  void run() {
    applying_ = true;
    apply_();
    applying_ = false;
  }

 private:
  std::function<void()> apply_;
  bool applying_ = false;
};

}  // namespace

// The first run happens before this returns, so everything `apply` uses must be ready by then and
// must live as long as the widget. With a null widget `apply` is not run at all.
void followAppearance(QWidget* widget, std::function<void()> apply) {
  if (!widget) return;
  (new AppearanceFollower(widget, std::move(apply)))->run();
}

QString freedesktopIconName(const QString& symbolName) {
  static const QHash<QString, QString> map{
      {"speaker.wave.2", "audio-volume-high-symbolic"},
      {"trash", "user-trash-symbolic"},
      {"checkmark", "object-select-symbolic"},
      {"checkmark.circle.fill", "emblem-ok-symbolic"},
      {"chevron.left", "go-previous-symbolic"},
      {"chevron.right", "go-next-symbolic"},
      {"arrow.down", "go-down-symbolic"},
      {"calendar", "x-office-calendar-symbolic"},
      {"doc.text", "text-x-generic-symbolic"},
      {"square.and.arrow.up", "document-send-symbolic"},
      {"shuffle", "media-playlist-shuffle-symbolic"},
      {"text.magnifyingglass", "edit-find-symbolic"},
      {"magnifyingglass", "edit-find-symbolic"},
      {"keyboard", "input-keyboard-symbolic"},
      {"accessibility", "preferences-desktop-accessibility-symbolic"},
      {"exclamationmark.circle", "dialog-warning-symbolic"},
      {"exclamationmark.circle.fill", "dialog-warning-symbolic"},
      {"bell.badge.fill", "preferences-system-notifications-symbolic"},
      {"star.fill", "starred-symbolic"},
      {"rectangle.stack", "view-paged-symbolic"},
      {"rectangle.stack.fill", "view-paged-symbolic"},
      {"lightbulb.fill", "dialog-information-symbolic"},
      {"line.3.horizontal.decrease.circle", "view-more-horizontal-symbolic"},
      {"text.quote", "insert-text-symbolic"},
      {"text.viewfinder", "scanner-symbolic"},
      {"timer", "alarm-symbolic"},
  };
  // An unlisted name gives an empty string, which themeHasSymbol() takes as having no icon.
  return map.value(symbolName);
}

namespace {

// Must run before the theme is asked for an icon. hicolor is the common fallback theme and counts
// here as having none chosen; a real desktop theme is kept. The check happens once, so a later
// theme change is left alone.
void ensureIconTheme() {
  static bool done = false;
  if (done) return;
  done = true;
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
}

// Our own simple drawings for symbols the theme lacks, on a unit square.
void drawFallback(QPainter& p, const QString& name, double s) {
  // The caller hands over the colour in the painter's brush, so it is read here before the brush
  // is cleared. Coordinates below are fractions of the side `s`; the stroke is 11 percent of it
  // but at least one pixel, so a side of 8 gets 1 instead of 0.88.
  QPen pen(p.brush().color(), std::max(1.0, s * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QColor c = pen.color();
  // Alternates outer and inner corners, starting at the top because y grows downwards. Four points
  // make eight corners, 45 degrees apart. The outline pen and empty brush are restored at the end
  // for whatever is drawn next.
  auto star = [&](QPointF center, double r, int points, double inner) {
    QPolygonF poly;
    for (int i = 0; i < points * 2; ++i) {
      const double a = -M_PI / 2 + i * M_PI / points;
      const double rr = i % 2 ? r * inner : r;
      poly << center + QPointF(std::cos(a) * rr, std::sin(a) * rr);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(poly);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
  };
  if (name == "sparkles") {
    star({s * 0.42, s * 0.55}, s * 0.38, 4, 0.28);
    star({s * 0.8, s * 0.2}, s * 0.17, 4, 0.3);
  } else if (name.startsWith("flame")) {
    QPainterPath path;
    path.moveTo(s * 0.5, s * 0.05);
    path.cubicTo(s * 0.95, s * 0.45, s * 0.9, s * 0.95, s * 0.5, s * 0.95);
    path.cubicTo(s * 0.1, s * 0.95, s * 0.05, s * 0.55, s * 0.35, s * 0.3);
    // The last curve ends where the path began, which closes the flame for filling.
    path.cubicTo(s * 0.4, s * 0.5, s * 0.5, s * 0.5, s * 0.5, s * 0.05);
    p.fillPath(path, c);
  } else if (name.startsWith("character.bubble") || name == "text.quote") {
    QPainterPath path;
    path.addRoundedRect(QRectF(s * 0.08, s * 0.12, s * 0.84, s * 0.62), s * 0.2, s * 0.2);
    path.moveTo(s * 0.3, s * 0.72);
    path.lineTo(s * 0.22, s * 0.92);
    path.lineTo(s * 0.48, s * 0.72);
    // The tail is an open line whose ends lie just inside the bubble's lower edge; filling closes
    // it implicitly, while the outline leaves its base open.
    if (name.endsWith(".fill")) p.fillPath(path, c); else p.drawPath(path);
  } else if (name.startsWith("cursorarrow")) {
    QPolygonF arrow{{s * 0.25, s * 0.1}, {s * 0.25, s * 0.85}, {s * 0.43, s * 0.68}, {s * 0.56, s * 0.95},
                    {s * 0.66, s * 0.9},  {s * 0.54, s * 0.63}, {s * 0.78, s * 0.63}};
    p.drawPolygon(arrow);
  } else if (name == "text.viewfinder" || name == "menubar.rectangle") {
    p.drawRoundedRect(QRectF(s * 0.1, s * 0.15, s * 0.8, s * 0.7), s * 0.12, s * 0.12);
    p.drawLine(QPointF(s * 0.3, s * 0.42), QPointF(s * 0.7, s * 0.42));
    p.drawLine(QPointF(s * 0.3, s * 0.6), QPointF(s * 0.6, s * 0.6));
  } else if (name.startsWith("square.stack") || name.startsWith("rectangle.stack")) {
    p.drawRoundedRect(QRectF(s * 0.12, s * 0.35, s * 0.76, s * 0.55), s * 0.1, s * 0.1);
    p.drawLine(QPointF(s * 0.22, s * 0.22), QPointF(s * 0.78, s * 0.22));
    p.drawLine(QPointF(s * 0.32, s * 0.1), QPointF(s * 0.68, s * 0.1));
  } else if (name == "circle.lefthalf.filled") {
    // Adwaita's appearance icon is a masked bitmap the SVG engine draws as a solid square.
    const QRectF ring(s * 0.12, s * 0.12, s * 0.76, s * 0.76);
    p.drawEllipse(ring);
    QPainterPath half;
    half.moveTo(ring.center());
    // Qt measures arcs counter-clockwise from three o'clock: starting at 90 and sweeping 180
    // degrees runs from the top over the left side to the bottom.
    half.arcTo(ring, 90, 180);
    half.closeSubpath();
    p.fillPath(half, c);
  } else {
    // Unknown symbol: a plain dot keeps the layout without inventing a meaning.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(s * 0.3, s * 0.3, s * 0.4, s * 0.4));
  }
}

}  // namespace

bool themeHasSymbol(const QString& symbolName) {
  ensureIconTheme();
  const QString icon = freedesktopIconName(symbolName);
  return !icon.isEmpty() && QIcon::hasThemeIcon(icon);
}

QPixmap symbolPixmap(const QString& symbolName, double points, const QColor& color, double devicePixelRatio) {
  // Rounded up so that no part of a pixel is lost: 11 points at a ratio of 1.25 are 13.75, hence
  // 14 pixels. At least one pixel is kept, since a painter cannot open on an empty pixmap.
  const int px = std::max(1, int(std::ceil(points * devicePixelRatio)));
  QPixmap out(px, px);
  // A new pixmap has undefined contents, and both branches below rely on a transparent ground.
  out.fill(Qt::transparent);
  if (themeHasSymbol(symbolName)) {
    const QIcon icon = QIcon::fromTheme(freedesktopIconName(symbolName));
    const QPixmap src = icon.pixmap(QSize(px, px));
    QPainter p(&out);
    // Drawing into the full square scales the icon when the theme delivers another size than asked
    // for.
    p.drawPixmap(QRect(0, 0, px, px), src);
    // Symbolic icons are single-colour shapes: recolour them to the view's colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
  } else {
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    drawFallback(p, symbolName, px);
  }
  // Set after painting, because the painter would otherwise scale its coordinates by the ratio. A
  // pixmap of 22 pixels at ratio 2 then takes up 11 points in a view.
  out.setDevicePixelRatio(devicePixelRatio);
  return out;
}

// Draws the sharp shape, takes its alpha out into an integer buffer, blurs that and writes it back
// as black. The blur spreads beyond `shape`, so the canvas needs a margin around it or the shadow
// is cut off.
QImage roundedShadow(const QSize& canvas, const QRectF& shape, double cornerRadius, double radius, double opacity) {
  QImage img(canvas, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    // This block ends the painter before the pixels are read below.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(std::round(opacity * 255))));
    p.drawRoundedRect(shape, cornerRadius, cornerRadius);
  }
  // Three box blurs approximate a Gaussian whose radius is the shadow's blur.
  const int w = img.width(), h = img.height();
  // Without a radius the sharp shape is the result; an empty canvas has no pixels to index.
  if (w == 0 || h == 0 || radius <= 0) return img;
  // A radius of 10 gives r = 3, a window of 7 pixels. Three passes in a direction then reach 9
  // pixels past the edge.
  const int r = std::max(1, int(std::round(radius / 3.0)));
  std::vector<int> a(size_t(w) * h), tmp(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = qAlpha(line[x]);
  }
  // One box blur along the rows or the columns: n is the length of a line, m the number of lines.
  // The window's sum slides along instead of being added up anew, so the cost does not depend on
  // r. Past the ends the border pixel is repeated. With r = 1 the alphas 0, 0, 255, 255 become 0,
  // 85, 170, 255.
  auto pass = [&](bool horizontal) {
    const int n = horizontal ? w : h, m = horizontal ? h : w;
    for (int j = 0; j < m; ++j) {
      long sum = 0;
      auto at = [&](int i) -> int& { return horizontal ? a[size_t(j) * w + i] : a[size_t(i) * w + j]; };
      auto out = [&](int i) -> int& { return horizontal ? tmp[size_t(j) * w + i] : tmp[size_t(i) * w + j]; };
      for (int i = -r; i <= r; ++i) sum += at(std::clamp(i, 0, n - 1));
      for (int i = 0; i < n; ++i) {
        out(i) = int(sum / (2 * r + 1));
        // Takes in the pixel entering the window and drops the one leaving it. Both are read from
        // `a`, which is why results go to `tmp`.
        sum += at(std::clamp(i + r + 1, 0, n - 1)) - at(std::clamp(i - r, 0, n - 1));
      }
    }
    // The result becomes the input of the next pass, and after the last one `a` holds the finished
    // alpha.
    a.swap(tmp);
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
  for (int y = 0; y < h; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    // Writing straight into the premultiplied format works because black stays 0 in each channel
    // at any alpha.
    for (int x = 0; x < w; ++x) line[x] = qRgba(0, 0, 0, a[size_t(y) * w + x]);
  }
  return img;
}

}  // namespace gm::look
