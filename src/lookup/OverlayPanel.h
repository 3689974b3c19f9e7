#pragma once

#include <QList>
#include <QMargins>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <optional>

#include "app/views/LookAndFeel.h"
#include "platform/screen/ScreenGeometry.h"

namespace gm {

// The look both overlay cards share.
namespace overlay {
inline constexpr double kPadding = 12;
inline constexpr double kCornerRadius = 12;
inline constexpr double kBorderWidth = 1.5;
inline constexpr double kBorderOpacity = 0.45;
inline constexpr double kShadowOpacity = 0.22;
inline constexpr double kShadowRadius = 9;
inline constexpr double kShadowOffsetY = 3;

// The panel window reaches past its card by this much on each side: without a
// compositor's window shadow the card's shadow is drawn inside the window.
QMargins shadowMargins();

// The origin for a panel of `size` placed just right of and below `point`
// (`offset` points each way) and clamped into the visible frame of the first
// screen holding the point, else of `mainScreen`; unclamped when there is neither.
// The lower bound is applied first, so a panel larger than the visible frame
// aligns its right or top edge with it.
QPointF placedOrigin(const QPointF& point, const QSizeF& size, double offset, const QList<ScreenInfo>& screens,
                     const std::optional<ScreenInfo>& mainScreen);
}  // namespace overlay

// The rounded, translucent card with its coloured border; its layout holds
// the content inside the 12-point padding.
class OverlayCardFrame : public QWidget {
  Q_OBJECT
 public:
  explicit OverlayCardFrame(look::Color borderColor, QWidget* parent = nullptr);
  look::Color borderColor() const { return borderColor_; }
  void setBorderColor(look::Color color);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  look::Color borderColor_;
};

// A floating panel that never takes focus and never activates the application:
// a frameless tool window kept above others. With a compositing manager it is
// translucent, with the card's shadow drawn in its margin; without one it has no
// margin and is shaped to the card's rounded rectangle, since nothing would blend
// the transparent parts. Its frame is kept in the program's screen space (the
// card's rectangle); the window geometry is derived from it.
class OverlayPanel : public QWidget {
  Q_OBJECT
 public:
  explicit OverlayPanel(const QRectF& contentRect, QWidget* parent = nullptr);

  QRectF frame() const { return frame_; }
  void setFrame(const QRectF& frame);
  void setFrameOrigin(const QPointF& origin);
  // Shows the panel above other windows without activating the application.
  void orderFrontRegardless();
  // Hides the panel. One that retains its frame keeps what it showed last, to
  // show it again at the next orderFrontRegardless without laying out or
  // painting its card, until the card changes.
  void orderOut();
  // Paints the panel and hands it to the display before returning.
  void paintNow();
  // Where the card sits inside the window.
  QRect cardRect() const;
  // The window reaches past the card by these margins: the shadow's, or none.
  QMargins windowMargins() const;
  bool isComposited() const { return composited_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  // The card widget laid into cardRect().
  virtual QWidget* cardWidget() const = 0;
  void layoutCard();
  void changeEvent(QEvent*) override;
  void setRetainsFrameWhileHidden(bool retains) { retainsFrame_ = retains; }
  // The card was replaced or must be drawn again: the retained frame is dropped.
  void dropRetainedFrame();

 private:
  void applyGeometry();
  void compositingChanged(bool active);
  void updateShape();
  QRectF frame_;
  QImage shadow_;
  bool composited_ = true;
  bool retainsFrame_ = false;
  // The window's pixels at the last orderOut, while the card is hidden.
  QImage retained_;
};

}  // namespace gm
