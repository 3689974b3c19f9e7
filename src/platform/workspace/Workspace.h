#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace gm {

// The desktop around the program.
namespace Workspace {

// The display name of the application owning the active window: its desktop
// entry's (localised) Name= where one matches the window, else the window's
// WM_CLASS class. None when there is no active window or it has no class.
std::optional<QString> frontmostApplicationName();

// Opens an address with the desktop's handler. The settings-pane addresses
// ("x-apple.systempreferences:…") open the desktop's matching settings panel
// when one is installed; otherwise one line is logged and false returned.
bool openUrl(const QUrl& url);

}  // namespace Workspace

// ---- Pieces of the above, separate so that their rules can be checked alone.

// One application entry of an XDG applications folder.
struct DesktopEntry {
  QString id;              // file name without ".desktop" ("org.gnome.gedit")
  QString name;            // Name= in the current locale
  QString startupWmClass;  // StartupWMClass=
  QString executable;      // the program of Exec= (its file name only)
};

// The [Desktop Entry] group of a desktop file, or none when it is not a shown
// application (wrong type, Hidden=true, no Name=). `locale` as "de_DE".
std::optional<DesktopEntry> parseDesktopEntry(const QString& id, const QByteArray& contents, const QString& locale);

// The entries of the XDG application folders ($XDG_DATA_HOME, then
// $XDG_DATA_DIRS, each with applications/), an earlier folder hiding a later
// entry of the same id. Re-read only when a folder changed.
QList<DesktopEntry> installedDesktopEntries();

// The entry naming a window: by StartupWMClass, then by desktop id, then by the
// window process's program. `programs` are the file names of the process's
// executable and argv[0].
std::optional<DesktopEntry> matchDesktopEntry(const QList<DesktopEntry>& entries, const QString& wmInstance,
                                              const QString& wmClass, const QStringList& programs);

// The desktop's settings panel for a settings-pane address: program and
// arguments. `desktop` is $XDG_CURRENT_DESKTOP; `installed` tells whether a
// program is on PATH.
struct SettingsCommand {
  QString program;
  QStringList arguments;
  bool operator==(const SettingsCommand&) const = default;
};
std::optional<SettingsCommand> settingsPanelCommand(const QString& address, const QString& desktop,
                                                    const std::function<bool(const QString&)>& installed);

}  // namespace gm
