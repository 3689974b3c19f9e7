#pragma once

#include <QString>

namespace gm {

// The application's data folder: $XDG_DATA_HOME/Glossmere (~/.local/share/Glossmere).
// Not created here; callers create it when they need it.
QString appSupportDirectory();

}  // namespace gm
