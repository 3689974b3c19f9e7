#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace gm {

// A file under the cache folder made from installed data files (an inverted dictionary,
// a decompressed one), mapped read-only so that it costs no building at a later start
// and lives in shared pages the system can reclaim. It starts with a header that says
// what it was made from: an 8-byte magic naming its format, the file's own length
// (64 bits), the description's length (32 bits) and the description of the source
// files ("path\tsize\tmtime\n" each, mtime in ms); the content follows. All numbers
// little-endian. A file whose header does not match the sources as they are now, or
// whose length is not the one recorded (cut short by a crash, damaged), is not used.
class CacheFile {
 public:
  ~CacheFile();

  // The description of files as a header records it.
  static QByteArray describeFiles(const QStringList& files);
  // A header for content made from files described so; the length is filled in by finish().
  static QByteArray header(QByteArrayView magic, const QByteArray& description);
  // Records the length of bytes (header plus content) in its header.
  static void finish(QByteArray& bytes);
  // Makes the folder and writes bytes atomically; false with *error when either fails.
  static bool write(const QString& path, const QByteArray& bytes, QString* error);
  // The file mapped, when it has this magic and description and the length it records;
  // nullptr otherwise.
  static std::unique_ptr<CacheFile> map(const QString& path, QByteArrayView magic, const QByteArray& description);
  // The same checks, with the file read only through read(): data() is null. For a
  // file read in small pieces, whose pages a map would bring into the process (the
  // kernel maps a whole large page-cache folio at a touch).
  static std::unique_ptr<CacheFile> open(const QString& path, QByteArrayView magic, const QByteArray& description);

  // Bytes [offset, offset + length) of the file read through the file handle rather than
  // the map: for scattered small reads of a large file, a read costs less than first
  // touching the pages of a map (and leaves them in the shared page cache, not in the
  // process). nullopt when the range is outside the file or the read fails.
  std::optional<QByteArray> read(qint64 offset, qint64 length) const;

  const uchar* data() const { return data_; }  // the whole file, when mapped
  qint64 size() const { return size_; }
  qint64 contentOffset() const { return contentOffset_; }  // where the content begins

 private:
  CacheFile() = default;
  QFile file_;
  const uchar* data_ = nullptr;
  qint64 size_ = 0;
  qint64 contentOffset_ = 0;
};

}  // namespace gm
