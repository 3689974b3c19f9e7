#include "platform/workspace/Workspace.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include "platform/core/Log.h"

namespace gm {
namespace {

const QString kPaneScheme = QStringLiteral("x-apple.systempreferences");

struct PanelCommand {
  const char* program;
  const char* argument;
};

// Settings panels by pane, most common desktop first.
QList<PanelCommand> panelsFor(const QString& pane) {
  if (pane.contains(QLatin1String("Privacy_Accessibility"))) {
    return {{"gnome-control-center", "universal-access"},
            {"systemsettings", "kcm_access"},
            {"systemsettings5", "kcm_access"}};
  }
  if (pane.contains(QLatin1String("notifications"))) {
    return {{"gnome-control-center", "notifications"},
            {"systemsettings", "kcm_notifications"},
            {"systemsettings5", "kcm_notifications"}};
  }
  // Screen capture needs no grant on X11, so no desktop has a panel for it.
  return {};
}

}  // namespace

QStringList Workspace::settingsCommandFor(const QUrl& url) {
  if (url.scheme() != kPaneScheme) return {};
  for (const PanelCommand& c : panelsFor(url.toString())) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(c.program));
    if (!path.isEmpty()) return {path, QString::fromLatin1(c.argument)};
  }
  return {};
}

bool Workspace::openUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  if (url.scheme() == kPaneScheme) {
    const QStringList command = settingsCommandFor(url);
    if (command.isEmpty()) {
      logLine(QStringLiteral("No settings panel on this desktop for %1").arg(url.toString()));
      return false;
    }
    return QProcess::startDetached(command.first(), command.mid(1));
  }
  return QDesktopServices::openUrl(url);
}

}  // namespace gm
