#include "lookup/HoverOverlayWindow.h"

#include <QLayout>
#include <cmath>

namespace gm {
namespace {

// A card's natural width clamped to the panel's limits, then its height at that width.
QSizeF fittingSizeOf(QWidget* card) {
  card->ensurePolished();
  if (card->layout()) card->layout()->activate();
  const QSize hint = card->sizeHint();
  const double w = std::max(std::min(double(hint.width()), HoverOverlayWindow::kMaxWidth), HoverOverlayWindow::kMinWidth);
  int h = card->hasHeightForWidth() ? card->heightForWidth(int(std::ceil(w))) : hint.height();
  if (h < 0) h = hint.height();
  return {w, std::min(double(h), HoverOverlayWindow::kMaxHeight)};
}

}  // namespace

HoverOverlayWindow::HoverOverlayWindow()
    : OverlayPanel(QRectF(0, 0, 240, 110)), rootView_(HoverOverlayView::State::placeholder(QString())) {
  // Mapped again at a press, it shows its previous card until the first answer.
  setRetainsFrameWhileHidden(true);
  setRootView(rootView_);
}

HoverOverlayWindow::~HoverOverlayWindow() = default;

void HoverOverlayWindow::setRootView(const HoverOverlayView& view) {
  rootView_ = view;
  // A card of the same parts takes the new texts: nothing is made, shown or hidden.
  if (card_ && view.updateCard(card_)) {
    dropRetainedFrame();
    return;
  }
  QWidget* old = card_;
  if (QWidget* spare = view.updateAnyCard(spares_)) {
    spares_.removeOne(spare);
    spare->setParent(this);
    card_ = spare;
  } else {
    card_ = view.makeCard(this);
  }
  layoutCard();
  card_->show();
  dropRetainedFrame();
  if (!old) return;
  old->hide();
  old->setParent(&spareHolder_);
  spares_.append(old);
  if (spares_.size() > kSpareCards) spares_.takeFirst()->deleteLater();
}

void HoverOverlayWindow::position(const QPointF& point) {
  setFrameOrigin(overlay::placedOrigin(point, frame().size(), kOffset, screen::screens(),
                                       screen::screens().isEmpty() ? std::nullopt
                                                                   : std::optional<ScreenInfo>(screen::mainScreen())));
}

QSizeF HoverOverlayWindow::fittingSize(const HoverOverlayView& view) {
  std::unique_ptr<QWidget> card(view.makeCard());
  return fittingSizeOf(card.get());
}

bool HoverOverlayWindow::needsResize(const QSizeF& current, const QSizeF& measured) {
  return std::abs(current.width() - measured.width()) > 1.0 || std::abs(current.height() - measured.height()) > 1.0;
}

void HoverOverlayWindow::showCard(const HoverOverlayView& view) {
  setRootView(view);
  // The card shown is the one measured: one build per card.
  const QSizeF size = fittingSizeOf(card_);
  if (!needsResize(frame().size(), size)) return;
  // Keep the origin (bottom-left in screen space), then place again at the pointer.
  setFrame(QRectF(frame().topLeft(), size));
  if (lastTrackedPoint) position(*lastTrackedPoint);
}

}  // namespace gm
