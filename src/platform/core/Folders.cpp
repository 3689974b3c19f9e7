/*
 * Names the data folder and creates it level by level, accepting levels that already are
 * directories.
 */
#include "platform/core/Folders.h"

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace gm {

QString appSupportDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Glossmere");
}

bool createAppSupportDirectory(QString* error) {
  // Each missing folder from the top down, so the reason is the system's own
  // (QDir::mkpath gives none).
  const QString path = appSupportDirectory();
  // Skips the leading slash: "/home/u" gives "/home", then "/home/u".
  qsizetype from = 1;
  while (true) {
    const qsizetype slash = path.indexOf(u'/', from);
    const QString part = slash < 0 ? path : path.left(slash);
    const QByteArray name = QFile::encodeName(part);
    if (::mkdir(name.constData(), 0777) != 0) {
      const int code = errno;
      struct stat st {};
      // An existing directory, or a link to one, is fine. Anything else in the way is reported as
      // ENOTDIR, since "File exists" would not explain the failure.
      if (code != EEXIST || ::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(code == EEXIST ? ENOTDIR : code));
        return false;
      }
    }
    if (slash < 0) return true;
    from = slash + 1;
  }
}

}  // namespace gm
