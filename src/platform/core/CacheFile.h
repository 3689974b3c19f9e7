#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

namespace gm {

// A file under the cache folder made from installed data files (an inverted dictionary,
// a decompressed one), so that a later start costs no building. It is read with pread,
// never mapped: a file cut short under the process then gives a failed read instead of
// SIGBUS, and the pages read stay in the shared page cache, out of the process.
//
// It starts with a header that says what it was made from: an 8-byte magic naming its
// format, the file's own length and the content's end (64 bits each), the description's
// length (32 bits) and the description of the source files ("path\tsize\tmtime\n" each,
// mtime in ms); the content follows up to its end. After it come the CRC-32 sums of
// every 4 KB block of the file up to the content's end (the header included), 32 bits
// each. All numbers little-endian. A file whose header does not match the sources as
// they are now, whose length does not add up, or whose blocks do not match their sums
// is not used.
//
// The file is the program's own: it is opened without following a link and without
// waiting (a FIFO at its path is refused, not read), and written by replacing whatever
// is at its path.
class CacheFile {
 public:
  // When the blocks are checked: all when the file is opened, or each the first time a
  // read covers it (for a large file of which a session reads a few kilobytes).
  enum class Check { atOpen, onFirstRead };

  ~CacheFile();

  static constexpr qint64 kBlockSize = 4096;

  // The description of files as a header records it.
  static QByteArray describeFiles(const QStringList& files);
  // A header for content made from files described so; the lengths are filled in by finish().
  static QByteArray header(QByteArrayView magic, const QByteArray& description);
  // Records the lengths of bytes (header plus content) in its header and appends the
  // blocks' sums: bytes is then the whole file.
  static void finish(QByteArray& bytes);
  // Makes the folder and writes bytes atomically, replacing a link or any other file at
  // path itself, never a link's target; false with *error when either fails.
  static bool write(const QString& path, const QByteArray& bytes, QString* error);
  // The file, when it is a regular file with this magic and description whose lengths
  // add up and whose header blocks (all blocks, with Check::atOpen) match their sums;
  // nullptr otherwise.
  static std::unique_ptr<CacheFile> open(const QString& path, QByteArrayView magic, const QByteArray& description,
                                         Check check = Check::atOpen);

  // Bytes [offset, offset + length) of the content's extent [0, size()). nullopt when
  // the range is outside it, the read fails or comes short (the file was cut), or a
  // block it covers does not match its sum (then damaged() is true). Thread-safe.
  std::optional<QByteArray> read(qint64 offset, qint64 length) const;
  // The same into out[0, length).
  bool readInto(qint64 offset, void* out, qint64 length) const;

  qint64 size() const { return contentEnd_; }  // the end of the content
  qint64 contentOffset() const { return contentOffset_; }  // where the content begins
  // A block read did not match its sum: the file is not to be used again.
  bool damaged() const { return damaged_.load(std::memory_order_relaxed); }
  // Deletes the file from its path, unless another file has replaced it there since it
  // was opened: a damaged file is then made again at the next open.
  void discard() const;

 private:
  CacheFile() = default;
  // Checks blocks [first, last] against their sums, reading them into blocks (which
  // starts at block first); false when one does not match or cannot be read.
  bool checkBlocks(qint64 first, qint64 last, const char* blocks) const;
  bool isChecked(qint64 block) const;
  bool checkAll();

  QString path_;
  int fd_ = -1;
  qint64 length_ = 0;
  qint64 contentEnd_ = 0;
  qint64 contentOffset_ = 0;
  qint64 blocks_ = 0;
  // One bit per block: set once the block matched its sum.
  std::unique_ptr<std::atomic<quint64>[]> checked_;
  mutable std::atomic<bool> damaged_ = false;
};

}  // namespace gm
