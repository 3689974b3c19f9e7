/*
 * Brings windows forward and passes openWindow() requests to one opener shared by the whole
 * process, so setWindowOpener() has to run before openWindow() can succeed.
 */
#include "app/views/WindowScenes.h"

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
