#pragma once

#include <QString>

namespace gm {

// The application's data folder: $XDG_DATA_HOME/Glossmere (~/.local/share/Glossmere).
// Not created here; callers create it when they need it.
QString appSupportDirectory();

// Creates the data folder and any missing parents. False with the system's
// reason in `error` when it cannot be had (a file in the way, no permission).
bool createAppSupportDirectory(QString* error = nullptr);

}  // namespace gm
