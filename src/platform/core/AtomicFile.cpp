#include "platform/core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gm {
namespace {

constexpr int kSuffixLength = 6;
constexpr char kSuffixCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool fail(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

// The file the new content replaces: a link's target, so the link survives.
QString finalPath(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink()) {
    const QString target = info.symLinkTarget();
    if (!target.isEmpty()) return target;
  }
  return info.absoluteFilePath();
}

// "<name>" of "<name>.XXXXXX" for the file at `final`: the file's own name, cut
// short (at a character's start) when the suffix would make it longer than its
// folder allows. It stays in the file's folder, so the rename is one step.
QByteArray temporaryStem(const QString& final) {
  const QFileInfo info(final);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  QByteArray name = QFile::encodeName(info.fileName());
  const long limit = ::pathconf(folder.constData(), _PC_NAME_MAX);
  const qsizetype room = (limit > 0 ? limit : NAME_MAX) - 1 - kSuffixLength;
  if (room > 0 && name.size() > room) {
    qsizetype cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.truncate(cut);
  }
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray temporaryName(const QByteArray& stem) {
  auto* random = QRandomGenerator::system();
  QByteArray suffix(kSuffixLength, Qt::Uninitialized);
  for (char& c : suffix) c = kSuffixCharacters[random->bounded(int(sizeof kSuffixCharacters - 1))];
  return stem + '.' + suffix;
}

// Opens a new "<final>.XXXXXX" exclusively; -1 with errno set when that fails.
int createNamedTemporary(const QString& final, QByteArray& tempName) {
  const QByteArray stem = temporaryStem(final);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = temporaryName(stem);
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Gives the unnamed file a "<final>.XXXXXX" name; false with errno set.
bool linkUnnamed(int fd, const QString& final, QByteArray& tempName) {
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  const QByteArray stem = temporaryStem(final);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = temporaryName(stem);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, tempName.constData(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) break;
  }
  tempName.clear();
  return false;
}

// Every byte, through interruptions and partial writes; false with errno set.
bool writeAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// Delayed allocation may report a full disk only here; a file system without
// fsync support is not an error.
bool syncToDisk(int fd) {
  if (::fsync(fd) == 0) return true;
  return errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

void syncFolder(const QString& final) {
  const int dir = ::open(QFile::encodeName(QFileInfo(final).absolutePath()).constData(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);  // The rename already happened; this only hastens it to disk.
  ::close(dir);
}

// One attempt; `linkFailed` tells that only naming the unnamed file failed.
bool save(const QString& final, const QByteArray& data, bool unnamed, QString* error, bool* linkFailed) {
  const QByteArray finalName = QFile::encodeName(final);
  // An unnamed file (O_TMPFILE) gets a name only just before the rename, so a
  // save killed midway rarely leaves anything behind; not every file system has them.
  QByteArray tempName;
  int fd = -1;
  if (unnamed) {
    fd = ::open(QFile::encodeName(QFileInfo(final).absolutePath()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                0666);
  }
  if (!unnamed || (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))) {
    fd = createNamedTemporary(final, tempName);
  }
  if (fd < 0) return fail(error, errnoText(errno));

  struct stat existing {};
  const bool replacing = ::stat(finalName.constData(), &existing) == 0;
  bool ok = writeAll(fd, data.constData(), data.size()) && syncToDisk(fd);
  int code = ok ? 0 : errno;
  if (ok && replacing) ::fchmod(fd, existing.st_mode & 07777);  // as the file was; best effort
  if (ok && tempName.isEmpty() && !linkUnnamed(fd, final, tempName)) {
    ok = false;
    code = errno;
    *linkFailed = true;
  }
  if (::close(fd) != 0 && ok && errno != EINTR) {
    ok = false;
    code = errno;
  }
  if (ok && ::rename(tempName.constData(), finalName.constData()) != 0) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    if (!tempName.isEmpty()) ::unlink(tempName.constData());
    return fail(error, errnoText(code));
  }
  syncFolder(final);
  return true;
}

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error, LinkAtPath link) {
  const QString final = link == LinkAtPath::replaceTarget ? finalPath(path) : QFileInfo(path).absoluteFilePath();
  bool linkFailed = false;
  if (save(final, data, true, error, &linkFailed)) return true;
  // Naming an unnamed file goes through /proc, which a sandbox may lack.
  return linkFailed && save(final, data, false, error, &linkFailed);
}

void failWritesPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

int removeInterruptedSaves(const QString& path) {
  const QFileInfo info(finalPath(path));
  QDir dir = info.absoluteDir();
  const QString stem = QFileInfo(QFile::decodeName(temporaryStem(info.absoluteFilePath()))).fileName();
  const QRegularExpression leftover(QStringLiteral("^%1\\.[A-Za-z0-9]{%2}$")
                                        .arg(QRegularExpression::escape(stem))
                                        .arg(kSuffixLength));
  int removed = 0;
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink() || !entry.isFile()) continue;
    if (!leftover.match(entry.fileName()).hasMatch()) continue;
    if (QFile::remove(entry.absoluteFilePath())) ++removed;
  }
  return removed;
}

}  // namespace gm
