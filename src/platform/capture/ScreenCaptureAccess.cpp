#include "platform/capture/ScreenCaptureAccess.h"

#include <QGuiApplication>

namespace gm::screen_capture_access {

bool preflight() {
  // An X client inside a Wayland session (Xwayland) sees only other X clients.
  const bool waylandSession = qgetenv("XDG_SESSION_TYPE") == "wayland";
  return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb") && !waylandSession;
}

bool request() { return preflight(); }

}  // namespace gm::screen_capture_access
