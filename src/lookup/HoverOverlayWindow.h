#pragma once

#include <QPointF>
#include <QSizeF>
#include <optional>

#include "lookup/HoverOverlayView.h"
#include "lookup/OverlayPanel.h"

namespace gm {

// The floating word panel next to the pointer. One per process; it is shown,
// given new cards and hidden, never closed.
class HoverOverlayWindow : public OverlayPanel {
  Q_OBJECT
 public:
  HoverOverlayWindow();
  ~HoverOverlayWindow() override;

  static constexpr double kOffset = 16;
  static constexpr double kMinWidth = 240;
  static constexpr double kMaxWidth = 420;
  static constexpr double kMaxHeight = 360;

  // The pointer position the panel was last placed at.
  std::optional<QPointF> lastTrackedPoint;

  // Moves the panel just right of and below `point`, inside that point's screen.
  void position(const QPointF& point);
  // The size the panel needs for a card: 240…420 wide, at most 360 high.
  static QSizeF fittingSize(const HoverOverlayView& view);
  // A measured size needs a resize only when it differs by more than 1 point.
  static bool needsResize(const QSizeF& current, const QSizeF& measured);

  const HoverOverlayView& rootView() const { return rootView_; }
  // Replaces the card shown (the frame is left as it is).
  void setRootView(const HoverOverlayView& view);
  // Shows a new card: replaces it, measures it and, when the size changed by
  // more than a point, resizes keeping the origin and re-places at lastTrackedPoint.
  void showCard(const HoverOverlayView& view);

  QWidget* card() const { return card_; }

 protected:
  QWidget* cardWidget() const override { return card_; }

 private:
  HoverOverlayView rootView_;
  QWidget* card_ = nullptr;
  // Cards shown before, most recent last, kept for the next card of the same
  // parts. Their holder is never shown, so they are out of the panel and of
  // the accessibility tree.
  QWidget spareHolder_;
  QList<QWidget*> spares_;
  static constexpr int kSpareCards = 6;
};

}  // namespace gm
