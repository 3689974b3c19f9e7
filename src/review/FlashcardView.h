#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace gm {

// A damped spring on one number, given as a response (period of the undamped
// oscillation, seconds) and a damping fraction. Changing the target keeps the
// current position and velocity, so an interrupted flip turns back smoothly.
class Spring {
 public:
  Spring(double response, double dampingFraction) : response_(response), damping_(dampingFraction) {}

  void setTarget(double target, double now);
  void jumpTo(double value);
  double target() const { return target_; }
  double value(double now) const;
  double velocity(double now) const;
  // Close enough to the target, and slow enough, to stop animating.
  bool settled(double now) const;

 private:
  double response_;
  double damping_;
  double target_ = 0;
  double start_ = 0;      // time of the last retarget
  double offset0_ = 0;    // position minus target then
  double velocity0_ = 0;  // velocity then
};

// The flashcard: front face (the looked-up text) and back face (the text, the
// translation, its reading aid and the context), flipped by a rotation about
// the vertical axis with perspective. It is one accessible button for screen
// readers, named after the face on show.
class FlashcardView : public QWidget {
  Q_OBJECT
 public:
  struct Faces {
    QString sourceText;
    QString translation;
    std::optional<QString> readingAid;
    std::optional<QString> context;
    bool operator==(const Faces&) const = default;
  };

  static constexpr double kSpringResponse = 0.45;
  static constexpr double kSpringDamping = 0.82;
  static constexpr double kCornerRadius = 14;
  static constexpr int kMinimumHeight = 150;

  explicit FlashcardView(QWidget* parent = nullptr);

  void setFaces(const Faces& faces);
  const Faces& faces() const { return faces_; }
  // Shows the back (or the front); animated with the flip spring, or at once.
  void setFlipped(bool flipped, bool animated);
  bool isFlipped() const { return flipped_; }
  // Rotation of the card now, degrees: 0 shows the front, 180 the back.
  double rotation() const;
  bool isAnimating() const { return timer_.isActive(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // A click on the card, or a screen reader's press.
  void flipRequested();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  double now() const { return clock_.nsecsElapsed() / 1e9; }
  void tick();
  void updateAccessibleName();
  QRectF cardRect() const;
  QImage renderFace(bool back) const;
  void paintFace(QPainter& p, const QRectF& content, bool back) const;

  Faces faces_;
  bool flipped_ = false;
  bool pressed_ = false;
  Spring spring_{kSpringResponse, kSpringDamping};
  QElapsedTimer clock_;
  QTimer timer_;
  mutable QImage frontImage_, backImage_;
};

}  // namespace gm
