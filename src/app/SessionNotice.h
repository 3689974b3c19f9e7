#pragma once

#include <QString>

namespace gm {

// Tells the user of a Wayland session, once, that the global hotkey and reading
// words from the screen need an X11 session. The program keeps running: the
// tray menu and the windows work there.
class SessionNotice {
 public:
  static inline const QString kIdentifier = QStringLiteral("glossmere.wayland-session");
  static inline const QString kTitle = QStringLiteral("The hotkey needs an X11 session");
  static inline const QString kBody = QStringLiteral(
      "In a Wayland session Glossmere cannot see the global hotkey or read words from the screen. Its menu and "
      "windows still work; log in with an X11 session to look words up.");

  // In a Wayland session, the first call logs the line and posts the notice;
  // answers whether it did.
  bool showIfNeeded();

 private:
  bool shown_ = false;
};

}  // namespace gm
