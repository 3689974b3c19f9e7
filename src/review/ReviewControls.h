#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include "app/views/LookAndFeel.h"

namespace gm {

// A text in one of the look's named colours, kept in step with light and dark.
class SemanticLabel : public QLabel {
  Q_OBJECT
 public:
  SemanticLabel(const QString& text, const QFont& font, look::Color color, QWidget* parent = nullptr);
  void setColor(look::Color color);

 protected:
  void changeEvent(QEvent*) override;

 private:
  void applyColor();
  look::Color color_;
  bool applying_ = false;
};

// A borderless button showing one symbol in a colour (the plain button style).
class SymbolButton : public QToolButton {
  Q_OBJECT
 public:
  SymbolButton(const QString& symbol, look::Color color, double points, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent*) override;

 private:
  void applyIcon();
  QString symbol_;
  look::Color color_;
  double points_;
};

// A button of the default style showing a symbol (the arrow buttons).
class SymbolPushButton : public QPushButton {
  Q_OBJECT
 public:
  SymbolPushButton(const QString& symbol, double points, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent*) override;

 private:
  void applyIcon();
  QString symbol_;
  double points_;
};

// A 1-point separator line across the width it is given.
class Divider : public QWidget {
  Q_OBJECT
 public:
  explicit Divider(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Two or more options side by side, one selected, drawn as one segmented
// control; screen readers see a tab list.
class SegmentedPicker : public QTabBar {
  Q_OBJECT
 public:
  SegmentedPicker(const QStringList& options, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent*) override;

 private:
  void applyStyle();
  bool applying_ = false;
};

}  // namespace gm
