#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include "app/views/LookAndFeel.h"

namespace gm {

// A titled, closable (optionally minimisable) window whose content area is
// exactly `size`, not resizable, centred on the screen that holds the pointer.
// It takes `content`; it is not shown yet.
QWidget* makeFixedWindow(const QString& title, QWidget* content, QSize size, bool minimizable);

// A symbol in a colour resolved at paint time, so it follows light and dark.
class SymbolView : public QWidget {
 public:
  SymbolView(const QString& name, double points, look::Color color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString name_;
  double points_;
  look::Color color_;
};

}  // namespace gm
