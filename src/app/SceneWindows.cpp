/*
 * Keeps a map from scene identifier to open window, builds the settings window when its entry is
 * missing or cleared by closing, and then shows, raises and activates it.
 */
#include "app/SceneWindows.h"

#include <QHash>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "setup/SettingsView.h"

namespace gm::SceneWindows {

namespace {

QHash<QString, QPointer<QWidget>>& openWindows() {
  static QHash<QString, QPointer<QWidget>> windows;
  return windows;
}

QWidget* makeSettingsWindow() {
  auto* w = new QWidget;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(QStringLiteral("Settings"));
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new SettingsView);
  // The column is 480 wide; only the height follows the window.
  w->setFixedWidth(480);
  w->setMinimumHeight(200);
  w->resize(480, 520);
  return w;
}

}  // namespace

bool openAppWindow(const QString& identifier) {
  QPointer<QWidget>& slot = openWindows()[identifier];
  if (!slot) {
    if (identifier == kSettings) {
      slot = makeSettingsWindow();
    } else {
      // The lookup above has already inserted a null entry, so an unknown identifier is taken out
      // again. The reference into the map is invalid from here on.
      openWindows().remove(identifier);
      return false;
    }
  }
  QWidget* w = slot;
  w->show();
  w->raise();
  w->activateWindow();
  return true;
}

QWidget* window(const QString& identifier) { return openWindows().value(identifier); }

}  // namespace gm::SceneWindows
