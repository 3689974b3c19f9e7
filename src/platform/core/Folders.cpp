#include "platform/core/Folders.h"

#include <QStandardPaths>

namespace gm {

QString appSupportDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Glossmere");
}

}  // namespace gm
