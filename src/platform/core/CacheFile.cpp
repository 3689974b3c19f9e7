#include "platform/core/CacheFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/core/AtomicFile.h"

namespace gm {
namespace {

constexpr qint64 kMagicLength = 8;
constexpr qint64 kLengthAt = kMagicLength;
constexpr qint64 kDescriptionAt = kLengthAt + 8 + 4;

}  // namespace

CacheFile::~CacheFile() {
  if (data_) file_.unmap(const_cast<uchar*>(data_));
}

QByteArray CacheFile::describeFiles(const QStringList& files) {
  QByteArray out;
  for (const QString& f : files) {
    const QFileInfo info(f);
    out += QFile::encodeName(info.absoluteFilePath()) + '\t' + QByteArray::number(info.size()) + '\t' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n';
  }
  return out;
}

QByteArray CacheFile::header(QByteArrayView magic, const QByteArray& description) {
  Q_ASSERT(magic.size() == kMagicLength);
  QByteArray out(magic.data(), kMagicLength);
  out.append(8, '\0');  // the length, once known
  const quint32 le = qToLittleEndian(quint32(description.size()));
  out.append(reinterpret_cast<const char*>(&le), 4);
  out += description;
  return out;
}

void CacheFile::finish(QByteArray& bytes) {
  const quint64 le = qToLittleEndian(quint64(bytes.size()));
  std::memcpy(bytes.data() + kLengthAt, &le, 8);
}

bool CacheFile::write(const QString& path, const QByteArray& bytes, QString* error) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    if (error) *error = QStringLiteral("cannot create the folder");
    return false;
  }
  return writeFileAtomically(path, bytes, error);
}

std::optional<QByteArray> CacheFile::read(qint64 offset, qint64 length) const {
  if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset) return std::nullopt;
  QByteArray out(length, Qt::Uninitialized);
  const int fd = file_.handle();
  for (qint64 done = 0; done < length;) {
    const ssize_t n = ::pread(fd, out.data() + done, static_cast<size_t>(length - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += n;
  }
  return out;
}

std::unique_ptr<CacheFile> CacheFile::open(const QString& path, QByteArrayView magic,
                                           const QByteArray& description) {
  std::unique_ptr<CacheFile> f(new CacheFile);
  f->file_.setFileName(path);
  if (!f->file_.open(QIODevice::ReadOnly)) return nullptr;
  f->size_ = f->file_.size();
  const std::optional<QByteArray> head = f->read(0, kDescriptionAt);
  if (!head || std::memcmp(head->constData(), magic.data(), kMagicLength) != 0 ||
      qint64(qFromLittleEndian<quint64>(head->constData() + kLengthAt)) != f->size_)
    return nullptr;
  const qint64 describedLength = qFromLittleEndian<quint32>(head->constData() + kLengthAt + 8);
  const std::optional<QByteArray> described = f->read(kDescriptionAt, describedLength);
  if (!described || *described != description) return nullptr;
  f->contentOffset_ = kDescriptionAt + describedLength;
  return f;
}

std::unique_ptr<CacheFile> CacheFile::map(const QString& path, QByteArrayView magic,
                                          const QByteArray& description) {
  std::unique_ptr<CacheFile> f = open(path, magic, description);
  if (!f) return nullptr;
  f->data_ = f->file_.map(0, f->size_);
  return f->data_ ? std::move(f) : nullptr;
}

}  // namespace gm
