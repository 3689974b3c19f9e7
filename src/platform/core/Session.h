#pragma once

namespace gm {

// A Wayland session, also when this program runs as an X11 client through
// Xwayland: WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland". There the
// X server sees only X clients, so global key grabs and screen reads reach
// nothing of the other applications.
bool isWaylandSession();

}  // namespace gm
