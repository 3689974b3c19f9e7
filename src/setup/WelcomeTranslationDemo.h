#pragma once

#include <QEasingCurve>
#include <QList>
#include <QSequentialAnimationGroup>
#include <QWidget>

namespace gm {

// The welcome step's looping illustration: a pointer looks up "wonderful" and
// a word card pops up, then a selection sweeps the sentence and a passage card
// shows its translation. Fixed sample text; it reads and records nothing.
//
// Every drawn value is a function of `phase` (0 to 6). One cycle of the loop is
// one sequential animation group, so its timing is the animation framework's
// and its clock can be set (`loop().setCurrentTime`).
class WelcomeTranslationDemo : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double pointerX READ pointerX WRITE setPointerX)
  Q_PROPERTY(double badgeX READ badgeX WRITE setBadgeX)
  Q_PROPERTY(double badgeOpacity READ badgeOpacity WRITE setBadgeOpacity)
  Q_PROPERTY(double wordFillOpacity READ wordFillOpacity WRITE setWordFillOpacity)
  Q_PROPERTY(double highlightWidth READ highlightWidth WRITE setHighlightWidth)
  Q_PROPERTY(double wordCardOpacity READ wordCardOpacity WRITE setWordCardOpacity)
  Q_PROPERTY(double wordCardOffset READ wordCardOffset WRITE setWordCardOffset)
  Q_PROPERTY(double passageCardOpacity READ passageCardOpacity WRITE setPassageCardOpacity)
  Q_PROPERTY(double passageCardOffset READ passageCardOffset WRITE setPassageCardOffset)

 public:
  // What the drawing shows: x offsets from the centre of the sentence row, the
  // accent opacity behind "wonderful", widths and card offsets in points.
  struct DrawnState {
    double pointerX = 0;
    double badgeX = 0;
    double badgeOpacity = 0;
    double wordFillOpacity = 0;
    double highlightWidth = 0;
    double wordCardOpacity = 0;
    double wordCardOffset = 0;
    double passageCardOpacity = 0;
    double passageCardOffset = 0;
    bool operator==(const DrawnState&) const = default;
  };
  static DrawnState stateForPhase(int phase);

  // One step of the loop: the phase it sets, how it moves there, and the wait
  // that starts with the change.
  struct Step {
    int phase;
    QEasingCurve curve;
    int animationMs;  // 0: instant
    int waitMs;
  };
  static const QList<Step>& loopSteps();

  explicit WelcomeTranslationDemo(QWidget* parent = nullptr);
  ~WelcomeTranslationDemo() override;

  int phase() const { return phase_; }
  DrawnState drawnState() const { return state_; }
  QSequentialAnimationGroup& loop() { return loop_; }
  bool isRunning() const { return loop_.state() == QAbstractAnimation::Running; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  double pointerX() const { return state_.pointerX; }
  double badgeX() const { return state_.badgeX; }
  double badgeOpacity() const { return state_.badgeOpacity; }
  double wordFillOpacity() const { return state_.wordFillOpacity; }
  double highlightWidth() const { return state_.highlightWidth; }
  double wordCardOpacity() const { return state_.wordCardOpacity; }
  double wordCardOffset() const { return state_.wordCardOffset; }
  double passageCardOpacity() const { return state_.passageCardOpacity; }
  double passageCardOffset() const { return state_.passageCardOffset; }
  void setPointerX(double v) { set(state_.pointerX, v); }
  void setBadgeX(double v) { set(state_.badgeX, v); }
  void setBadgeOpacity(double v) { set(state_.badgeOpacity, v); }
  void setWordFillOpacity(double v) { set(state_.wordFillOpacity, v); }
  void setHighlightWidth(double v) { set(state_.highlightWidth, v); }
  void setWordCardOpacity(double v) { set(state_.wordCardOpacity, v); }
  void setWordCardOffset(double v) { set(state_.wordCardOffset, v); }
  void setPassageCardOpacity(double v) { set(state_.passageCardOpacity, v); }
  void setPassageCardOffset(double v) { set(state_.passageCardOffset, v); }

 signals:
  void phaseChanged(int phase);

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void set(double& field, double value);
  void setPhase(int phase);
  void buildLoop();
  void paintCard(QPainter& p, const QRectF& frame, bool wordCard) const;

  int phase_ = 0;
  DrawnState state_;
  QSequentialAnimationGroup loop_;
  mutable QPixmap pointerCache_;
  mutable QColor pointerCacheColor_;
};

}  // namespace gm
