/*
 * Builds fixed-size windows around a given content widget and paints single symbols with a colour
 * looked up at each paint.
 */
#include "review/ReviewViews.h"

#include <QBoxLayout>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace gm {

QWidget* makeFixedWindow(const QString& title, QWidget* content, QSize size, bool minimizable) {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (minimizable) flags |= Qt::WindowMinimizeButtonHint;
  auto* window = new QWidget(nullptr, flags);
  window->setWindowTitle(title);
  window->setAccessibleName(title);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  window->setFixedSize(size);
  // screenAt is null when the pointer lies on no screen; the primary screen then stands in, and
  // with neither the window is not moved.
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    QRect frame(QPoint(), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
  return window;
}

SymbolView::SymbolView(const QString& name, double points, look::Color color, QWidget* parent)
    : QWidget(parent), name_(name), points_(points), color_(color) {
  // Leaves a margin around the symbol: 13 points give a 17-pixel square, and paintEvent then draws
  // at offset (17 − 13) / 2 = 2.
  setFixedSize(int(std::ceil(points)) + 4, int(std::ceil(points)) + 4);
}

void SymbolView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap pm = look::symbolPixmap(name_, points_, color_.resolve(), devicePixelRatioF());
  p.drawPixmap(QPointF((width() - points_) / 2, (height() - points_) / 2), pm);
}

}  // namespace gm
