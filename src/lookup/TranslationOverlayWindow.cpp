/*
 * Runs a floating panel that shows a translation card and hides itself. present records the show
 * time, places and raises the panel, then starts the timer and the event monitor; updateCard swaps
 * the card and restarts the timer but leaves the show time alone. The timer, the monitor and
 * dismissAfterMinimumDuration all end in hide, which clears timer, show time and monitor together.
 */
#include "lookup/TranslationOverlayWindow.h"

#include <QCoreApplication>
#include <QLayout>
#include <cmath>

#include "platform/core/UserDefaults.h"
#include "platform/events/ApplicationEventMonitor.h"

namespace gm {

TranslationOverlayWindow::TranslationOverlayWindow(const TranslationOverlayView& view, double height)
    : OverlayPanel(QRectF(0, 0, TranslationOverlayView::kPassageWidth, height)), rootView_(view) {
  // rootView_ is set in the initialiser list because its type has no default constructor; this
  // call is still needed to build the card.
  setRootView(view);
}

TranslationOverlayWindow::~TranslationOverlayWindow() { removeEventMonitor(); }

void TranslationOverlayWindow::setRootView(const TranslationOverlayView& view) {
  rootView_ = view;
  QWidget* old = card_;
  card_ = view.makeCard(this);
  // The card fills the panel; its own width rule is for measuring.
  card_->setMinimumSize(0, 0);
  card_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  layoutCard();
  // A child added to a visible parent stays hidden until shown; in a hidden panel this does not
  // bring the panel up.
  card_->show();
  if (old) {
    old->hide();
    old->deleteLater();
  }
}

// Lays the content out in a throwaway frame with the card's padding, since a scroll area would
// hide the text's real height. The layout gives the content to the frame, which frees it on
// return.
double TranslationOverlayWindow::passageHeight(const TranslationOverlayView& view) {
  QWidget frame;
  auto* layout = new QVBoxLayout(&frame);
  const int pad = int(overlay::kPadding);
  layout->setContentsMargins(pad, pad, pad, pad);
  layout->addWidget(view.makeContent());
  frame.ensurePolished();
  layout->activate();
  const int h = frame.heightForWidth(int(TranslationOverlayView::kPassageWidth));
  // heightForWidth is negative when nothing in the layout depends on the width, and the size hint
  // is used then. A text needing 520 gives 400, one needing 50 gives 80.
  return std::max(std::min(double(h < 0 ? frame.sizeHint().height() : h), kMaxHeight), kMinHeight);
}

double TranslationOverlayWindow::overlayDuration() {
  const double d = UserDefaults::standard().doubleForKey(QStringLiteral("passageOverlayDurationSeconds"));
  return d > 0 ? d : kDefaultDurationSeconds;
}

void TranslationOverlayWindow::position(const QPointF& point) {
  const auto screens = screen::screens();
  setFrameOrigin(overlay::placedOrigin(point, frame().size(), kOffset, screens,
                                       screens.isEmpty() ? std::nullopt
                                                         : std::optional<ScreenInfo>(screen::mainScreen())));
}

void TranslationOverlayWindow::stopTimer() {
  if (!dismissTimer_) return;
  dismissTimer_->stop();
  // hide can run from this timer's own timeout signal, so the sender must outlive the call.
  dismissTimer_->deleteLater();
  dismissTimer_ = nullptr;
}

void TranslationOverlayWindow::scheduleHide(double seconds) {
  // Leaves one pending timer at most; an older one would hide the panel too early.
  stopTimer();
  // A child of the panel: it dies with the panel, so a released panel is never touched.
  dismissTimer_ = new QTimer(this);
  dismissTimer_->setSingleShot(true);
  dismissTimer_->setTimerType(Qt::PreciseTimer);
  connect(dismissTimer_, &QTimer::timeout, this, [this] { hide(); });
  dismissTimer_->start(int(std::llround(seconds * 1000.0)));
}

void TranslationOverlayWindow::startDismissTimer() { scheduleHide(overlayDuration()); }

void TranslationOverlayWindow::dismissAfterMinimumDuration() {
  if (!showTime) {
    hide();
    return;
  }
  const double elapsed = dateNow() - *showTime;
  // With a duration of 3 seconds and 1.2 elapsed, the panel stays for another 1.8.
  const double remaining = std::max(overlayDuration() - elapsed, 0.0);
  stopTimer();
  if (remaining <= 0) {
    hide();
  } else {
    scheduleHide(remaining);
  }
}

void TranslationOverlayWindow::hide() {
  stopTimer();
  showTime.reset();
  removeEventMonitor();
  orderOut();
}

void TranslationOverlayWindow::removeEventMonitor() {
  if (!eventMonitor_) return;
  // The monitor may be the caller (its handler hides the panel): stop it at
  // once and free it after the event has been dispatched.
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(eventMonitor_);
  eventMonitor_->deleteLater();
  eventMonitor_ = nullptr;
}

void TranslationOverlayWindow::installDismissMonitor() {
  removeEventMonitor();
  eventMonitor_ = new ApplicationEventMonitor(
      events::kLeftMouseDownMask | events::kRightMouseDownMask | events::kKeyDownMask,
      [panel = QPointer<TranslationOverlayWindow>(this)](const QEvent&) {
        if (panel) panel->hide();
      },
      this);
}

void TranslationOverlayWindow::present(const QPointF& pointer) {
  showTime = dateNow();
  position(pointer);
  orderFrontRegardless();
  startDismissTimer();
  removeEventMonitor();
  installDismissMonitor();
}

void TranslationOverlayWindow::updateCard(const TranslationOverlayView& view) {
  setRootView(view);
  const double h = passageHeight(view);
  const QRectF f = frameForHeight(frame(), h);
  if (f != frame()) setFrame(f);
  startDismissTimer();
}

QRectF TranslationOverlayWindow::frameForHeight(const QRectF& current, double height) {
  // The limit is inclusive: going from 100 to 102 keeps the frame. From y 500 and height 100 to
  // height 140, y becomes 460 and the top edge stays at 600.
  if (std::abs(current.height() - height) <= 2.0) return current;
  // In screen space y grows upwards: the origin drops by the growth so the top edge stays.
  return QRectF(current.x(), current.y() - (height - current.height()), current.width(), height);
}

}  // namespace gm
