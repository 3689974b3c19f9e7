#pragma once

#include <QPointer>
#include <QTimer>
#include <optional>

#include "lookup/OverlayPanel.h"
#include "lookup/TranslationOverlayView.h"
#include "platform/core/Date.h"

namespace gm {

class ApplicationEventMonitor;

// The floating passage panel. It hides itself: a timer after it was last
// shown or updated, a click or key press reaching the application, or the
// hotkey release once the minimum display time has passed.
class TranslationOverlayWindow : public OverlayPanel {
  Q_OBJECT
 public:
  // A configured, hidden panel 420 points wide and `height` high showing the card.
  TranslationOverlayWindow(const TranslationOverlayView& view, double height);
  ~TranslationOverlayWindow() override;

  static constexpr double kOffset = 12;
  static constexpr double kMinHeight = 80;
  static constexpr double kMaxHeight = 400;
  static constexpr double kDefaultDurationSeconds = 3;

  // The panel height for a card, 80…400 points.
  static double passageHeight(const TranslationOverlayView& view);
  // The display duration: "passageOverlayDurationSeconds" when positive, else 3 seconds.
  static double overlayDuration();

  void position(const QPointF& point);
  void startDismissTimer();
  void dismissAfterMinimumDuration();
  // Stops the timer, forgets the show time, removes the monitor and orders the panel out.
  void hide();
  void removeEventMonitor();
  // Installs the monitor that hides the panel on a mouse-down or key-down reaching the application.
  void installDismissMonitor();

  const TranslationOverlayView& rootView() const { return rootView_; }
  void setRootView(const TranslationOverlayView& view);

  // Shows a new panel at a pointer position: show time now, placed, ordered
  // front, timer started and the dismiss monitor installed.
  void present(const QPointF& pointer);
  // Updates a visible panel in place: the new card, its height kept unless it
  // changed by more than 2 points (the top edge stays), and the timer restarted.
  void updateCard(const TranslationOverlayView& view);
  // The frame for a new card height: unchanged within 2 points, else resized
  // with the top edge kept.
  static QRectF frameForHeight(const QRectF& current, double height);

  std::optional<Date> showTime;
  QTimer* dismissTimer() const { return dismissTimer_; }
  ApplicationEventMonitor* eventMonitor() const { return eventMonitor_; }
  QWidget* card() const { return card_; }

 protected:
  QWidget* cardWidget() const override { return card_; }

 private:
  void scheduleHide(double seconds);
  void stopTimer();

  QTimer* dismissTimer_ = nullptr;
  ApplicationEventMonitor* eventMonitor_ = nullptr;
  TranslationOverlayView rootView_;
  QWidget* card_ = nullptr;
};

}  // namespace gm
