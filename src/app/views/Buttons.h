#pragma once

#include <QFont>
#include <QPushButton>
#include <QRadioButton>
#include <optional>

class QButtonGroup;

#include "app/views/LookAndFeel.h"

namespace gm {

// The filled accent-coloured button of a window's main action ("bordered prominent").
class ProminentButton : public QPushButton {
  Q_OBJECT
 public:
  explicit ProminentButton(const QString& text, QWidget* parent = nullptr);
  // Fills with this colour instead of the accent.
  void setTint(look::Color tint);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<look::Color> tint_;
};

// A button drawn as a link: accent-coloured text, no frame.
class LinkButton : public QPushButton {
  Q_OBJECT
 public:
  LinkButton(const QString& text, const QFont& font, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

// One choice of a segmented control: a radio button drawn as a segment; the
// chosen one is filled (a dark accent with white text in light, a light accent
// with dark text in dark) so that it stands out 3:1 from the others.
class SegmentButton : public QRadioButton {
  Q_OBJECT
 public:
  explicit SegmentButton(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The fill and text of the chosen segment, of the current appearance.
  static QColor selectedFill();
  static QColor selectedText();

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A row of segments of which one is chosen: for screen readers a named group
// of radio buttons; Tab reaches the chosen one and the arrow keys choose.
class SegmentedRadioGroup : public QWidget {
  Q_OBJECT
 public:
  SegmentedRadioGroup(const QString& accessibleName, const QStringList& options, QWidget* parent = nullptr);
  QButtonGroup* group() const { return group_; }
  SegmentButton* segment(int index) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  friend class SegmentButton;
  // The arrow keys: the next or previous segment is chosen and takes the focus.
  void step(SegmentButton* from, int direction);
  // Only the chosen segment (the first while none is) is a Tab stop.
  void updateTabStops();
  QButtonGroup* group_;
};

}  // namespace gm
