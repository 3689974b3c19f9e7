/*
 * Stores a cache as one checksummed file and reads parts of it back, refusing bytes whose sums do
 * not match. A writer starts from header(), appends its content, calls finish() to fill in the
 * lengths and add one CRC-32 per block, then hands the bytes to write(). open() accepts a file
 * only if its magic, lengths and description fit, and returns null otherwise. Reads then check
 * each block on first use and note it in a bitmap of atomics, so later reads of that block skip
 * the sum.
 */
#include "platform/core/CacheFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "platform/core/AtomicFile.h"

namespace gm {
namespace {

// Layout, integers little-endian: magic at 0, whole file length at 8, end of content at 16,
// description length at 24, description at 28. The content follows, then one 4-byte sum per block.
// Block 0 starts at byte 0, so the sums cover the header too.
constexpr qint64 kMagicLength = 8;
constexpr qint64 kLengthAt = kMagicLength;
constexpr qint64 kContentEndAt = kLengthAt + 8;
constexpr qint64 kDescriptionLengthAt = kContentEndAt + 8;
constexpr qint64 kDescriptionAt = kDescriptionLengthAt + 4;
constexpr qint64 kSumLength = 4;
// Blocks checked at open are read this many at a time.
constexpr qint64 kBlocksPerRead = 16;

// Rounds up: content of exactly two blocks gives 2, one byte more gives 3, and the last block may
// be short.
qint64 blockCount(qint64 contentEnd) { return (contentEnd + CacheFile::kBlockSize - 1) / CacheFile::kBlockSize; }

quint32 sumOf(const char* data, qint64 length) {
  return static_cast<quint32>(crc32_z(0, reinterpret_cast<const Bytef*>(data), static_cast<z_size_t>(length)));
}

// Every byte of [offset, offset + length), through interruptions; false when the file ends first.
bool preadAll(int fd, char* out, qint64 length, qint64 offset) {
  // pread leaves the descriptor's file position alone, so concurrent reads can share fd_ without a
  // lock.
  for (qint64 done = 0; done < length;) {
    const ssize_t n = ::pread(fd, out + done, static_cast<size_t>(length - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

CacheFile::~CacheFile() {
  // The early returns in open() rely on this to close the descriptor.
  if (fd_ >= 0) ::close(fd_);
}

QByteArray CacheFile::describeFiles(const QStringList& files) {
  QByteArray out;
  for (const QString& f : files) {
    const QFileInfo info(f);
    // open() compares the description byte for byte, so a changed path, size or modification time,
    // or another order of the files, makes the cache unusable.
    out += QFile::encodeName(info.absoluteFilePath()) + '\t' + QByteArray::number(info.size()) + '\t' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n';
  }
  return out;
}

QByteArray CacheFile::header(QByteArrayView magic, const QByteArray& description) {
  Q_ASSERT(magic.size() == kMagicLength);
  QByteArray out(magic.data(), kMagicLength);
  out.append(16, '\0');  // the lengths, once known
  const quint32 le = qToLittleEndian(quint32(description.size()));
  out.append(reinterpret_cast<const char*>(&le), 4);
  out += description;
  return out;
}

void CacheFile::finish(QByteArray& bytes) {
  const qint64 contentEnd = bytes.size();
  const qint64 blocks = blockCount(contentEnd);
  const quint64 length = qToLittleEndian(quint64(contentEnd + blocks * kSumLength));
  const quint64 end = qToLittleEndian(quint64(contentEnd));
  // Both lengths must be in place before the loop below, because the sum of block 0 covers them.
  std::memcpy(bytes.data() + kLengthAt, &length, 8);
  std::memcpy(bytes.data() + kContentEndAt, &end, 8);
  bytes.reserve(contentEnd + blocks * kSumLength);
  for (qint64 b = 0; b < blocks; ++b) {
    const qint64 at = b * kBlockSize;
    const quint32 le = qToLittleEndian(sumOf(bytes.constData() + at, std::min(kBlockSize, contentEnd - at)));
    bytes.append(reinterpret_cast<const char*>(&le), kSumLength);
  }
}

bool CacheFile::write(const QString& path, const QByteArray& bytes, QString* error) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    if (error) *error = QStringLiteral("cannot create the folder");
    return false;
  }
  // Replacing a link, not its target, matches open(), which refuses a link at this path.
  return writeFileAtomically(path, bytes, error, LinkAtPath::replaceLink);
}

std::unique_ptr<CacheFile> CacheFile::open(const QString& path, QByteArrayView magic, const QByteArray& description,
                                           Check check) {
  std::unique_ptr<CacheFile> f(new CacheFile);
  f->path_ = path;
  // Without O_NONBLOCK opening a FIFO waits for a writer that never comes; a link is not followed.
  f->fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (f->fd_ < 0) return nullptr;
  struct stat st {};
  if (::fstat(f->fd_, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  f->length_ = st.st_size;
  char head[kDescriptionAt];
  if (!preadAll(f->fd_, head, kDescriptionAt, 0) || std::memcmp(head, magic.data(), kMagicLength) != 0) return nullptr;
  const quint64 length = qFromLittleEndian<quint64>(head + kLengthAt);
  const quint64 end = qFromLittleEndian<quint64>(head + kContentEndAt);
  const quint64 describedLength = qFromLittleEndian<quint32>(head + kDescriptionLengthAt);
  // The first test turns away a truncated or extended file. The next two bound `end` by the real
  // file size, so the cast to qint64 cannot overflow, and keep the description inside the content.
  if (length != quint64(f->length_) || end > length || end < quint64(kDescriptionAt) + describedLength) return nullptr;
  f->contentEnd_ = qint64(end);
  f->blocks_ = blockCount(f->contentEnd_);
  if (f->contentEnd_ + f->blocks_ * kSumLength != f->length_) return nullptr;
  // One bit per block, all cleared by the trailing (): 64 blocks take one word, 65 take two. It
  // must exist before the first read.
  f->checked_.reset(new std::atomic<quint64>[size_t((f->blocks_ + 63) / 64)]());
  // The header's blocks are checked by the read of the description.
  const std::optional<QByteArray> described = f->read(kDescriptionAt, qint64(describedLength));
  if (!described || *described != description) return nullptr;
  if (check == Check::atOpen && !f->checkAll()) return nullptr;
  f->contentOffset_ = kDescriptionAt + qint64(describedLength);
  return f;
}

bool CacheFile::checkAll() {
  std::vector<char> buffer(size_t(kBlocksPerRead * kBlockSize));
  for (qint64 first = 0; first < blocks_; first += kBlocksPerRead) {
    // With 40 blocks the rounds cover 0-15, 16-31 and 32-39; the final one stops at the end of the
    // content.
    const qint64 last = std::min(blocks_, first + kBlocksPerRead) - 1;
    const qint64 begin = first * kBlockSize, end = std::min(contentEnd_, (last + 1) * kBlockSize);
    if (!preadAll(fd_, buffer.data(), end - begin, begin) || !checkBlocks(first, last, buffer.data())) return false;
  }
  return true;
}

bool CacheFile::isChecked(qint64 block) const {
  return checked_[size_t(block / 64)].load(std::memory_order_acquire) & (quint64(1) << (block % 64));
}

// `blocks` must hold the file's bytes from the start of block `first` through block `last`.
bool CacheFile::checkBlocks(qint64 first, qint64 last, const char* blocks) const {
  const qint64 count = last - first + 1;
  std::vector<char> sums(size_t(count * kSumLength));
  if (!preadAll(fd_, sums.data(), count * kSumLength, contentEnd_ + first * kSumLength)) return false;
  for (qint64 b = first; b <= last; ++b) {
    if (isChecked(b)) continue;
    const qint64 at = b * kBlockSize;
    const quint32 want = qFromLittleEndian<quint32>(sums.data() + (b - first) * kSumLength);
    if (sumOf(blocks + (at - first * kBlockSize), std::min(kBlockSize, contentEnd_ - at)) != want) {
      // Set only on a wrong sum; a failed pread returns false without marking the file.
      damaged_.store(true, std::memory_order_relaxed);
      return false;
    }
    // Sets only this block's bit, so threads checking neighbours in the same word do not lose each
    // other's results.
    checked_[size_t(b / 64)].fetch_or(quint64(1) << (b % 64), std::memory_order_acq_rel);
  }
  return true;
}

bool CacheFile::readInto(qint64 offset, void* out, qint64 length) const {
  // Comparing with the remaining space avoids the overflow that offset + length could cause.
  if (offset < 0 || length < 0 || offset > contentEnd_ || length > contentEnd_ - offset) return false;
  if (length == 0) return true;
  if (damaged()) return false;
  const qint64 first = offset / kBlockSize, last = (offset + length - 1) / kBlockSize;
  bool allChecked = true;
  for (qint64 b = first; b <= last && allChecked; ++b) allChecked = isChecked(b);
  // Reads straight into the caller's memory, without a buffer or sums.
  if (allChecked) return preadAll(fd_, static_cast<char*>(out), length, offset);
  // The whole blocks, to check them first.
  const qint64 begin = first * kBlockSize, end = std::min(contentEnd_, (last + 1) * kBlockSize);
  std::vector<char> blocks(size_t(end - begin));
  if (!preadAll(fd_, blocks.data(), end - begin, begin) || !checkBlocks(first, last, blocks.data())) return false;
  // The copy comes from the very buffer that was checked, not from a second read.
  std::memcpy(out, blocks.data() + (offset - begin), size_t(length));
  return true;
}

std::optional<QByteArray> CacheFile::read(qint64 offset, qint64 length) const {
  if (offset < 0 || length < 0 || offset > contentEnd_ || length > contentEnd_ - offset) return std::nullopt;
  QByteArray out(length, Qt::Uninitialized);
  if (!readInto(offset, out.data(), length)) return std::nullopt;
  return out;
}

void CacheFile::discard() const {
  struct stat opened {}, atPath {};
  const QByteArray name = QFile::encodeName(path_);
  // A later save may have renamed a new file to this path, so the name is removed only while it
  // still refers to the opened inode.
  if (::fstat(fd_, &opened) == 0 && ::lstat(name.constData(), &atPath) == 0 && opened.st_dev == atPath.st_dev &&
      opened.st_ino == atPath.st_ino)
    ::unlink(name.constData());
}

}  // namespace gm
