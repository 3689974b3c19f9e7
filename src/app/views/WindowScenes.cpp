#include "app/views/WindowScenes.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace gm {

void bringWindowToFront(QWidget* window) {
  if (!window) return;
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
