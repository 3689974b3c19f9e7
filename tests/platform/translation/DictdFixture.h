/*
 * Joins the entry bodies into one block, compresses it as a gzip file with a dictzip chunk table,
 * and writes an index giving each body's offset and length in the uncompressed block. dictdNumber
 * encodes those two numbers for the index lines.
 */
#pragma once

// Small dictd dictionaries written by tests: an index and a one-chunk dictzip file.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <utility>
#include <zlib.h>

namespace gm::test {

// Writes base 64 digits, highest first and without padding: 0 gives "A" and 64 gives "BA". The
// do-while loop ensures that zero still gets a digit.
inline QByteArray dictdNumber(quint64 v) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  QByteArray out;
  do {
    out.prepend(alphabet[v % 64]);
    v /= 64;
  } while (v > 0);
  return out;
}

// Writes folder/name.index and folder/name.dict.dz holding the entries (headword,
// body) in the given order; false when a file cannot be written.
inline bool writeDictd(const QString& folder, const QString& name, const QList<std::pair<QString, QString>>& entries) {
  QByteArray data;
  QList<std::pair<QByteArray, QByteArray>> lines;  // key, index line
  for (const auto& [headword, body] : entries) {
    const QByteArray bytes = body.toUtf8();
    const QByteArray key = headword.toLower().toUtf8();
    // The offset is the block's size before this body is added; both numbers count UTF-8 bytes,
    // not characters.
    lines.append({key, key + '\t' + dictdNumber(static_cast<quint64>(data.size())) + '\t' +
                           dictdNumber(static_cast<quint64>(bytes.size())) + '\n'});
    data += bytes;
  }
  // Sorts only the index lines, by key bytes; equal headwords keep their given order, and the
  // offsets stay valid because the bodies do not move.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QByteArray index;
  for (const auto& l : lines) index += l.second;

  QByteArray packed(static_cast<qsizetype>(compressBound(static_cast<uLong>(data.size())) + 64), Qt::Uninitialized);
  z_stream z{};
  // Negative window bits give raw deflate data, since the gzip header and trailer are written by
  // hand below.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  const int rc = deflate(&z, Z_FINISH);
  packed.truncate(static_cast<qsizetype>(z.total_out));
  deflateEnd(&z);
  // The chunk table stores both sizes in 16 bits, so anything above 65535 is refused.
  if (rc != Z_STREAM_END || data.size() > 0xffff || packed.size() > 0xffff) return false;

  auto le16 = [](QByteArray& b, quint32 v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
  };
  auto le32 = [&](QByteArray& b, quint32 v) {
    le16(b, v & 0xffff);
    le16(b, v >> 16);
  };
  // Gzip magic, method 8 for deflate, and flag 4 for an extra field.
  QByteArray dz("\x1f\x8b\x08\x04", 4);
  le32(dz, 0);
  dz += '\0';
  dz += '\3';
  // Four bytes of subfield id and length, then four 16-bit values.
  le16(dz, 4 + 8);  // XLEN: one "RA" subfield with one chunk
  dz += "RA";
  le16(dz, 8);
  le16(dz, 1);                                                  // version
  le16(dz, static_cast<quint32>(std::max<qsizetype>(data.size(), 1)));  // chunk length
  le16(dz, 1);                                                  // chunk count
  le16(dz, static_cast<quint32>(packed.size()));
  dz += packed;
  // The gzip trailer holds the checksum and size of the uncompressed data.
  le32(dz, static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size()))));
  le32(dz, static_cast<quint32>(data.size()));

  QFile i(folder + '/' + name + ".index"), d(folder + '/' + name + ".dict.dz");
  return i.open(QIODevice::WriteOnly) && i.write(index) == index.size() && d.open(QIODevice::WriteOnly) &&
         d.write(dz) == dz.size();
}

}  // namespace gm::test
