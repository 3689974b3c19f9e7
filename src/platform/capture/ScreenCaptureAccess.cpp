#include "platform/capture/ScreenCaptureAccess.h"

#include <QGuiApplication>

#include "platform/core/Session.h"

namespace gm::screen_capture_access {

bool preflight() {
  // An X client inside a Wayland session (Xwayland) sees only other X clients.
  return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb") && !isWaylandSession();
}

bool request() { return preflight(); }

}  // namespace gm::screen_capture_access
