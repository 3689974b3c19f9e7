/*
 * Serves word look-ups from a sorted table in a mapped file, or from a hash when no file can be
 * used. openOrBuild first tries to map the existing file; if map refuses it, the builder runs and
 * the sorted pairs are written out and mapped. If writing or mapping fails, the built hash is
 * kept. find and size tell by data_ which of the two holds the words. The bytes openOrBuild writes
 * and the checks in map describe one layout and have to change together.
 */
#include "platform/translation/MappedWordIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/AtomicFile.h"
#include "platform/core/Log.h"

namespace gm {
namespace {

constexpr char kMagic[] = "GMWIDX1\n";
constexpr qint64 kMagicLength = 8;

void appendU32(QByteArray& out, quint32 v) {
  const quint32 le = qToLittleEndian(v);
  out.append(reinterpret_cast<const char*>(&le), 4);
}

quint32 readU32(const uchar* p) { return qFromLittleEndian<quint32>(p); }

}  // namespace

QByteArray MappedWordIndex::describeSources(const QStringList& sources) {
  QByteArray out;
  for (const QString& s : sources) {
    const QFileInfo info(s);
    out += QFile::encodeName(info.absoluteFilePath()) + '\t' + QByteArray::number(info.size()) + '\t' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n';
  }
  return out;
}

bool MappedWordIndex::map(const QString& path, const QByteArray& sourcesLine) {
  file_.setFileName(path);
  if (!file_.open(QIODevice::ReadOnly)) return false;
  length_ = file_.size();
  // The magic and the two 32-bit counts take 16 bytes, so anything shorter cannot hold even an
  // empty index.
  if (length_ < kMagicLength + 8) return false;
  uchar* data = file_.map(0, length_);
  if (!data) return false;
  const auto fail = [&] {
    file_.unmap(data);
    file_.close();
    return false;
  };
  if (std::memcmp(data, kMagic, kMagicLength) != 0) return fail();
  qint64 at = kMagicLength;
  const quint32 describedLength = readU32(data + at);
  at += 4;
  // The sum is made in 64 bits, so a huge stored length cannot wrap round; the extra 4 bytes are
  // the entry count read next.
  if (at + describedLength + 4 > length_) return fail();
  if (QByteArray::fromRawData(reinterpret_cast<const char*>(data + at), describedLength) != sourcesLine) return fail();
  at += describedLength;
  const quint32 count = readU32(data + at);
  at += 4;
  if (at + qint64(count) * 16 > length_) return fail();
  // Every entry must point inside the file: a damaged one is made again.
  for (quint32 i = 0; i < count; ++i) {
    const uchar* e = data + at + qint64(i) * 16;
    // Offsets and lengths are widened before adding, because two 32-bit values could wrap to a
    // small sum and pass. find reads through them without further checks.
    if (qint64(readU32(e)) + readU32(e + 4) > length_ || qint64(readU32(e + 8)) + readU32(e + 12) > length_)
      return fail();
  }
  // Set only after every check has passed: a non-null data_ is what sends find and size to the
  // table.
  data_ = data;
  count_ = count;
  entries_ = data + at;
  return true;
}

std::unique_ptr<MappedWordIndex> MappedWordIndex::openOrBuild(const QString& file, const QStringList& sources,
                                                              const Builder& build) {
  std::unique_ptr<MappedWordIndex> index(new MappedWordIndex);
  if (file.isEmpty()) {
    index->memory_ = build();
    return index;
  }
  const QByteArray described = describeSources(sources);
  if (index->map(file, described)) return index;

  QHash<QString, QString> built = build();
  std::vector<std::pair<QByteArray, QByteArray>> pairs;
  pairs.reserve(built.size());
  for (auto it = built.cbegin(); it != built.cend(); ++it) pairs.emplace_back(it.key().toUtf8(), it.value().toUtf8());
  // find bisects the table, so the pairs must be in the byte order it compares by.
  std::sort(pairs.begin(), pairs.end());

  QByteArray out(kMagic, kMagicLength);
  appendU32(out, quint32(described.size()));
  out += described;
  appendU32(out, quint32(pairs.size()));
  const qint64 table = out.size();
  // Offsets count from the start of the file. With an empty description and two pairs the table
  // starts at 16 and the text at 48; a first key "cat" gets offset 48 and its value 51.
  qint64 text = table + qint64(pairs.size()) * 16;
  QByteArray blob;
  for (const auto& [k, v] : pairs) {
    appendU32(out, quint32(text + blob.size()));
    appendU32(out, quint32(k.size()));
    blob += k;
    appendU32(out, quint32(text + blob.size()));
    appendU32(out, quint32(v.size()));
    blob += v;
  }
  out += blob;

  QDir().mkpath(QFileInfo(file).absolutePath());
  QString error;
  if (writeFileAtomically(file, out, &error)) {
    // A new object does the mapping, so index has no data_ and can still take the hash if this
    // fails too.
    std::unique_ptr<MappedWordIndex> mapped(new MappedWordIndex);
    if (mapped->map(file, described)) return mapped;
  } else {
    logLine(QStringLiteral("[MappedWordIndex] Could not keep the word index at %1: %2").arg(file, error));
  }
  index->memory_ = std::move(built);
  return index;
}

std::optional<QString> MappedWordIndex::find(const QString& key) const {
  if (!data_) {
    const auto it = memory_.constFind(key);
    if (it == memory_.constEnd()) return std::nullopt;
    return it.value();
  }
  const QByteArray wanted = key.toUtf8();
  quint32 lo = 0, hi = count_;
  while (lo < hi) {
    const quint32 mid = lo + (hi - lo) / 2;
    const uchar* e = entries_ + qint64(mid) * 16;
    const QByteArray k = QByteArray::fromRawData(reinterpret_cast<const char*>(data_ + readU32(e)), readU32(e + 4));
    const int c = std::memcmp(k.constData(), wanted.constData(), size_t(std::min(k.size(), wanted.size())));
    // When the common part is equal the shorter key sorts first: "car" is less than "cart", so the
    // search goes on to the right.
    const bool less = c < 0 || (c == 0 && k.size() < wanted.size());
    const bool equal = c == 0 && k.size() == wanted.size();
    if (equal) return QString::fromUtf8(reinterpret_cast<const char*>(data_ + readU32(e + 8)), readU32(e + 12));
    if (less) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

qsizetype MappedWordIndex::size() const { return data_ ? qsizetype(count_) : memory_.size(); }

}  // namespace gm
