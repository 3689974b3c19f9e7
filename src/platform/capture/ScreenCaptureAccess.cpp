#include "platform/capture/ScreenCaptureAccess.h"

#include <QGuiApplication>

#include "platform/core/Log.h"

namespace gm::screen_capture_access {

bool preflight() {
  return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb");
}

bool request() { return preflight(); }

void openSettings() {
  logLine(QStringLiteral("No screen capture settings panel on this desktop; X11 sessions need no grant"));
}

}  // namespace gm::screen_capture_access
