#include "lookup/OverlayPanel.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <cmath>

#include "platform/panels/CompositingManager.h"
#include "platform/panels/PanelHints.h"

namespace gm {

namespace overlay {

QMargins shadowMargins() {
  // Blur radius around the card, the 3-point drop added below.
  const int blur = int(std::ceil(kShadowRadius)) + 1;
  return QMargins(blur, blur - int(kShadowOffsetY), blur, blur + int(kShadowOffsetY));
}

QPointF placedOrigin(const QPointF& point, const QSizeF& size, double offset, const QList<ScreenInfo>& screens,
                     const std::optional<ScreenInfo>& mainScreen) {
  const double w = size.width(), h = size.height();
  double x = point.x() + offset;
  double y = point.y() - h - offset;
  std::optional<ScreenInfo> screen;
  for (const ScreenInfo& s : screens) {
    // Frames hold their bottom-left corner but not the far edges.
    const QRectF& f = s.frame;
    if (point.x() >= f.left() && point.x() < f.right() && point.y() >= f.top() && point.y() < f.bottom()) {
      screen = s;
      break;
    }
  }
  if (!screen) screen = mainScreen;
  if (!screen) return {x, y};
  const QRectF& v = screen->visibleFrame;
  // In program space the rectangle's top() is its minimum y (bottom edge on screen).
  x = std::min(std::max(x, v.left()), v.right() - w);
  y = std::min(std::max(y, v.top()), v.bottom() - h);
  return {x, y};
}

}  // namespace overlay

OverlayCardFrame::OverlayCardFrame(look::Color borderColor, QWidget* parent)
    : QWidget(parent), borderColor_(borderColor) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void OverlayCardFrame::setBorderColor(look::Color color) {
  if (color == borderColor_) return;
  borderColor_ = color;
  update();
}

void OverlayCardFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect());
  QPainterPath shape;
  shape.addRoundedRect(r, overlay::kCornerRadius, overlay::kCornerRadius);
  p.fillPath(shape, look::regularMaterial());
  // The border lies inside the edge.
  const double inset = overlay::kBorderWidth / 2;
  QPen pen(borderColor_.opacity(overlay::kBorderOpacity).resolve(), overlay::kBorderWidth, Qt::SolidLine,
           Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), overlay::kCornerRadius - inset,
                    overlay::kCornerRadius - inset);
}

OverlayPanel::OverlayPanel(const QRectF& contentRect, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      frame_(contentRect) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_X11DoNotAcceptFocus);
  setFocusPolicy(Qt::NoFocus);
  auto& compositing = panels::CompositingManager::shared();
  composited_ = compositing.isActive();
  connect(&compositing, &panels::CompositingManager::activeChanged, this, &OverlayPanel::compositingChanged);
  // No card exists yet (subclasses make it): only the window geometry.
  setGeometry(screen::rectToQt(frame_).toAlignedRect().marginsAdded(windowMargins()));
  updateShape();
}

QMargins OverlayPanel::windowMargins() const { return composited_ ? overlay::shadowMargins() : QMargins(); }

void OverlayPanel::compositingChanged(bool active) {
  if (active == composited_) return;
  composited_ = active;
  dropRetainedFrame();
  shadow_ = QImage();
  applyGeometry();
  updateShape();
  update();
}

void OverlayPanel::updateShape() {
  if (composited_) {
    clearMask();
    return;
  }
  // The X shape is whole pixels: the rounded rectangle's outline, filled.
  QPainterPath shape;
  shape.addRoundedRect(QRectF(cardRect()), overlay::kCornerRadius, overlay::kCornerRadius);
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void OverlayPanel::setFrame(const QRectF& frame) {
  frame_ = frame;
  applyGeometry();
}

void OverlayPanel::setFrameOrigin(const QPointF& origin) { setFrame(QRectF(origin, frame_.size())); }

void OverlayPanel::applyGeometry() {
  const QRectF qt = screen::rectToQt(frame_);
  const QRect card(int(std::lround(qt.x())), int(std::lround(qt.y())), int(std::lround(qt.width())),
                   int(std::lround(qt.height())));
  setGeometry(card.marginsAdded(windowMargins()));
  // A hidden window gets its resize event only when shown; the card follows now.
  layoutCard();
}

QRect OverlayPanel::cardRect() const { return rect().marginsRemoved(windowMargins()); }

void OverlayPanel::orderFrontRegardless() {
  show();
  // Without a window manager nothing keeps the panel on top: raise it ourselves.
  raise();
  panels::showOnAllDesktops(windowHandle());
}

void OverlayPanel::orderOut() {
  QWidget* card = cardWidget();
  if (retainsFrame_ && isVisible() && card && card->isVisible()) {
    // What the screen shows is in the backing store: keep a copy, so that the
    // next mapping repeats it instead of showing and painting the card again.
    QBackingStore* store = backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
    if (device && device->devType() == QInternal::Image) {
      const QImage& image = *static_cast<QImage*>(device);
      if (image.width() >= pixels.width() && image.height() >= pixels.height()) {
        retained_ = image.copy(QRect(QPoint(), pixels));
        retained_.setDevicePixelRatio(devicePixelRatioF());
        card->hide();
      }
    }
  }
  QWidget::hide();
}

void OverlayPanel::dropRetainedFrame() {
  if (retained_.isNull()) return;
  retained_ = QImage();
  if (QWidget* card = cardWidget(); card && card->isHidden()) card->show();
  update();
}

void OverlayPanel::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Colours or fonts changed: the old pixels are no longer what the card would draw.
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange) {
    dropRetainedFrame();
  }
}

void OverlayPanel::paintNow() {
  if (!isVisible()) return;
  repaint();
  panels::flushToDisplay();
  // Widgets shown since the last paint asked to be painted once more at the next
  // turn; this paint has covered them.
  QCoreApplication::removePostedEvents(this, QEvent::UpdateLater);
  for (QWidget* w : findChildren<QWidget*>()) QCoreApplication::removePostedEvents(w, QEvent::UpdateLater);
}

void OverlayPanel::layoutCard() {
  if (QWidget* card = cardWidget()) card->setGeometry(cardRect());
}

void OverlayPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (e->size() != e->oldSize()) dropRetainedFrame();
  shadow_ = QImage();
  layoutCard();
  updateShape();
}

void OverlayPanel::paintEvent(QPaintEvent*) {
  if (!retained_.isNull()) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), retained_);
    return;
  }
  const QRect card = cardRect();
  if (!composited_) {
    // Nothing blends the card's translucent material into what lies below: lay
    // it on an opaque fill of the same material so the card shows its colours.
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    QColor opaque = look::regularMaterial();
    opaque.setAlpha(255);
    // Within the window's shape only, so that a grab shows what the screen does.
    p.setClipRegion(mask());
    p.fillRect(card, opaque);
    return;
  }
  // Drawn in device pixels, so that a scaled screen gets a shadow as smooth as the card.
  const double dpr = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  if (shadow_.size() != pixels) {
    const QRectF shape = QRectF(card).translated(0, overlay::kShadowOffsetY);
    shadow_ = look::roundedShadow(pixels, QRectF(shape.topLeft() * dpr, shape.size() * dpr),
                                  overlay::kCornerRadius * dpr, overlay::kShadowRadius * dpr, overlay::kShadowOpacity);
    shadow_.setDevicePixelRatio(dpr);
  }
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(rect(), Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Only the part outside the card: the card's own translucent fill must not darken.
  QPainterPath outside;
  outside.addRect(QRectF(rect()));
  QPainterPath cardShape;
  cardShape.addRoundedRect(QRectF(card), overlay::kCornerRadius, overlay::kCornerRadius);
  p.setClipPath(outside.subtracted(cardShape));
  p.drawImage(0, 0, shadow_);
}

}  // namespace gm
