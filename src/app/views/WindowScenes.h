#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace gm {

// Shows a window and brings it to the front: raised, and the window manager asked
// to activate it (_NET_ACTIVE_WINDOW), so it takes keyboard focus from the
// application the user was working in.
void bringWindowToFront(QWidget* window);

// Moves a window so that it is centred in the usable area of the screen that
// holds the pointer (else the primary screen).
void centerOnScreen(QWidget* window);

// Makes the Tab order of the widgets inside `root` follow its layouts: top to
// bottom, and in a row leading to trailing (a scroll area's content included).
// Call again after rows were rebuilt, since new widgets join the end of the chain.
void setTabOrderFromLayout(QWidget* root);

// Opening a declared window by its scene identifier ("setup-guide", "settings",
// …). The application installs the opener at start; views that open windows
// (the tray menu, the setup guide) call openWindow() without knowing how the
// windows are built. Returns false when nothing is installed or the identifier
// is not a scene.
using WindowOpener = std::function<bool(const QString& identifier)>;
void setWindowOpener(WindowOpener opener);
bool openWindow(const QString& identifier);

}  // namespace gm
