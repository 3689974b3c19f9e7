#pragma once

#include <QString>

class QWidget;

namespace gm {

// The windows the application opens by their scene identifier. Each exists only
// while it is open: opening a closed one builds its content anew, opening an
// open one brings it to the front.
namespace SceneWindows {

inline const QString kSettings = QStringLiteral("settings");

// Activates the application and opens the scene's window; false for an
// identifier with no window here.
bool openAppWindow(const QString& identifier);
// The scene's window while it is open.
QWidget* window(const QString& identifier);

}  // namespace SceneWindows

}  // namespace gm
