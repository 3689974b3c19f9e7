#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace gm {

class Workspace {
 public:
  // Opens an address with the desktop's handler. The "x-apple.systempreferences:"
  // pane addresses open the desktop's matching settings panel when one is
  // installed; without one a line is logged. False when nothing was opened.
  static bool openUrl(const QUrl& url);

  // The program and arguments that show a settings pane, or an empty list when
  // this desktop has no panel for it.
  static QStringList settingsCommandFor(const QUrl& url);
};

}  // namespace gm
