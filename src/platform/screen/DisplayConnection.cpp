/*
 * Tests the X display by opening a connection and closing it at once, and words a failure for the
 * user. An empty DISPLAY counts as unset, and only then does WAYLAND_DISPLAY decide which advice
 * is given.
 */
#include "platform/screen/DisplayConnection.h"

#include <xcb/xcb.h>

namespace gm {

std::optional<QString> DisplayConnection::problem() {
  const QString display = qEnvironmentVariable("DISPLAY");
  if (display.isEmpty()) {
    QString line = QStringLiteral("Glossmere needs an X11 desktop session: no DISPLAY is set.");
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
      line += QStringLiteral(" This Wayland session runs no XWayland: turn it on (install the xwayland package) or "
                             "log in to an X11 session, then start Glossmere again.");
    } else {
      line += QStringLiteral(" Start Glossmere from a terminal or the application menu of a desktop session.");
    }
    return line;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect reports failure through an error state on the returned connection, which still has
  // to be disconnected to release it.
  const bool failed = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (!failed) return std::nullopt;
  return QStringLiteral("Glossmere needs an X11 desktop session: the display %1 cannot be opened. Check that its X "
                        "server is running and that this user may connect to it.")
      .arg(display);
}

}  // namespace gm
