#pragma once

class QWindow;

namespace gm::panels {

// Asks the window manager to show the window on every desktop (workspace),
// beside full-screen windows too; Qt has no flag for it. Call after the window
// is shown. Does nothing outside X11.
void showOnAllDesktops(QWindow* window);

// Sends what the application has drawn to the display now, instead of when the
// event loop next waits. Does nothing outside X11.
void flushToDisplay();

}  // namespace gm::panels
