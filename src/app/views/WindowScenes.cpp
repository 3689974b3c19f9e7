#include "app/views/WindowScenes.h"

#include <QAbstractButton>
#include <QCursor>
#include <QLayout>
#include <QScrollArea>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace gm {

void bringWindowToFront(QWidget* window) {
  if (!window) return;
  // show() by itself would leave a minimized window minimized.
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

void centerOnScreen(QWidget* window) {
  if (!window) return;
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame(QPoint(), window->size());
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

namespace {

void collectFocusable(QLayout* layout, QList<QWidget*>& out);

void collectFocusable(QWidget* w, QList<QWidget*>& out) {
  if (!w || w->isWindow()) return;
  // Buttons of a radio group lose their Tab focus while unchecked: placed all the same.
  if (w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(w)) out.append(w);
  // A scroll area's content is no item of its layout.
  if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
    collectFocusable(scroll->widget(), out);
    return;
  }
  if (w->layout()) collectFocusable(w->layout(), out);
}

void collectFocusable(QLayout* layout, QList<QWidget*>& out) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* w = item->widget()) {
      collectFocusable(w, out);
    } else if (QLayout* inner = item->layout()) {
      collectFocusable(inner, out);
    }
  }
}

}  // namespace

void setTabOrderFromLayout(QWidget* root) {
  if (!root || !root->layout()) return;
  QList<QWidget*> chain;
  collectFocusable(root->layout(), chain);
  for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

namespace {
WindowOpener& installedOpener() {
  static WindowOpener opener;
  return opener;
}
}  // namespace

void setWindowOpener(WindowOpener opener) { installedOpener() = std::move(opener); }

bool openWindow(const QString& identifier) {
  const WindowOpener& opener = installedOpener();
  return opener ? opener(identifier) : false;
}

}  // namespace gm
