#pragma once

#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include "app/views/LookAndFeel.h"

class QHBoxLayout;

namespace gm {

// A capsule tag in the overlay headers: the text unchanged in `tint`, on a
// capsule of `tint` at 14 % opacity.
class OverlayTag : public QWidget {
  Q_OBJECT
 public:
  OverlayTag(const QString& text, look::Color tint, QWidget* parent = nullptr);
  QString text() const { return text_; }
  void setText(const QString& text);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  look::Color tint_;
};

// The setup guide's step indicator: one capsule per step, the current one wide.
class StepProgressDots : public QWidget {
  Q_OBJECT
 public:
  StepProgressDots(int current, int total, QWidget* parent = nullptr);
  int current() const { return current_; }
  int total() const { return total_; }
  // Rebuilding with another current step animates the change of widths and colours.
  void setCurrent(int current);
  static QString accessibilityLabel(int current, int total);
  // Width of the dot at an index, at the end of any animation.
  static double dotWidth(int index, int current);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int current_;
  int total_;
  int previous_;
  QVariantAnimation animation_;
};

// A hotkey display string drawn as keyboard keys.
class HotkeyKeycaps : public QWidget {
  Q_OBJECT
 public:
  HotkeyKeycaps(const QString& displayString, double pointSize, QWidget* parent = nullptr);
  // Leading modifier glyphs one label each, then the rest of the string as one label.
  static QStringList keys(const QString& displayString);
  // The size of one keycap for a label.
  static QSizeF keycapSize(const QString& label, double pointSize);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString displayString_;
  double pointSize_;
  QStringList keys_;
};

// An on / off status pill: green when on, orange when off.
class StatusBadge : public QWidget {
  Q_OBJECT
 public:
  StatusBadge(bool isOn, const QString& onText, const QString& offText, QWidget* parent = nullptr);
  QString shownText() const { return isOn_ ? onText_ : offText_; }
  look::Color color() const { return isOn_ ? look::Semantic::Green : look::Semantic::Orange; }
  bool isOn() const { return isOn_; }
  // Swaps the look and the text (and the accessible name) together.
  void setOn(bool isOn);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool isOn_;
  QString onText_;
  QString offText_;
};

// A symbol in white on a rounded tile filled with a tint's standard gradient
// (the icons of section cards and window headers).
class SymbolTile : public QWidget {
  Q_OBJECT
 public:
  SymbolTile(const QString& symbol, look::Color tint, double side, double cornerRadius, double symbolPoints,
             QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString symbol_;
  look::Color tint_;
  double cornerRadius_;
  double symbolPoints_;
};

// A titled card around a group of controls; it always takes the full width offered.
class SectionCard : public QWidget {
  Q_OBJECT
 public:
  // The card takes ownership of `content`.
  SectionCard(const QString& title, const QString& systemImage, look::Color tint, QWidget* content,
              QWidget* parent = nullptr);
  QWidget* content() const { return content_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* content_;
};

}  // namespace gm
