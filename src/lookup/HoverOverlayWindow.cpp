#include "lookup/HoverOverlayWindow.h"

#include <QLayout>
#include <cmath>

namespace gm {
namespace {

// Lays out a detached card and asks for its natural size or its height at a width.
QSizeF measure(const HoverOverlayView& view, std::optional<double> width) {
  std::unique_ptr<QWidget> card(view.makeCard());
  card->ensurePolished();
  if (card->layout()) card->layout()->activate();
  if (!width) return QSizeF(card->sizeHint());
  const int w = int(std::ceil(*width));
  const int h = card->hasHeightForWidth() ? card->heightForWidth(w) : card->sizeHint().height();
  return QSizeF(*width, h < 0 ? card->sizeHint().height() : h);
}

}  // namespace

HoverOverlayWindow::HoverOverlayWindow()
    : OverlayPanel(QRectF(0, 0, 240, 110)), rootView_(HoverOverlayView::State::placeholder(QString())) {
  setRootView(rootView_);
}

HoverOverlayWindow::~HoverOverlayWindow() = default;

void HoverOverlayWindow::setRootView(const HoverOverlayView& view) {
  rootView_ = view;
  QWidget* old = card_;
  card_ = view.makeCard(this);
  layoutCard();
  card_->show();
  if (old) old->deleteLater();
  if (old) old->hide();
}

void HoverOverlayWindow::position(const QPointF& point) {
  setFrameOrigin(overlay::placedOrigin(point, frame().size(), kOffset, screen::screens(),
                                       screen::screens().isEmpty() ? std::nullopt
                                                                   : std::optional<ScreenInfo>(screen::mainScreen())));
}

QSizeF HoverOverlayWindow::fittingSize(const HoverOverlayView& view) {
  double w = measure(view, std::nullopt).width();
  w = std::max(std::min(w, kMaxWidth), kMinWidth);
  double h = measure(view, w).height();
  h = std::min(h, kMaxHeight);
  return {w, h};
}

bool HoverOverlayWindow::needsResize(const QSizeF& current, const QSizeF& measured) {
  return std::abs(current.width() - measured.width()) > 1.0 || std::abs(current.height() - measured.height()) > 1.0;
}

void HoverOverlayWindow::showCard(const HoverOverlayView& view) {
  setRootView(view);
  const QSizeF size = fittingSize(view);
  if (!needsResize(frame().size(), size)) return;
  // Keep the origin (bottom-left in screen space), then place again at the pointer.
  setFrame(QRectF(frame().topLeft(), size));
  if (lastTrackedPoint) position(*lastTrackedPoint);
}

}  // namespace gm
