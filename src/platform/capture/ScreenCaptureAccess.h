#pragma once

namespace gm::screen_capture_access {

// Whether this session lets the application read the screen. An X11 session
// has no such grant: any client may read the root window. Other sessions
// (Wayland, also through Xwayland) are reported as not granted, since the
// capture path reads X only.
// Never shows anything to the user.
bool preflight();

// Asks for the grant. On X11 there is nothing to ask; elsewhere nothing can
// grant it, so this only reports the state again.
bool request();

}  // namespace gm::screen_capture_access
