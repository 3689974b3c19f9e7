#pragma once

namespace gm::screen_capture_access {

// Whether this session lets the application read the screen. An X11 session
// has no such grant: any client may read the root window. Other sessions
// (Wayland) are reported as not granted, since the capture path reads X only.
// Never shows anything to the user.
bool preflight();

// Asks for the grant. On X11 there is nothing to ask; elsewhere nothing can
// grant it, so this only reports the state again.
bool request();

// Opens the desktop's screen-capture settings when one exists; X11 desktops
// have none, so this logs one line and does nothing else.
void openSettings();

}  // namespace gm::screen_capture_access
