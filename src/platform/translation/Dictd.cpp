/*
 * Looks up words in dictd dictionaries: a headword is found by binary search in the mapped index,
 * its base-64 offset and length select a byte range of the dictzip data, and that text is parsed
 * into senses with items and labels. Ranges come from a decompressed copy on disk while one is
 * usable, otherwise from inflating just the chunks they touch, a few of which stay in memory.
 * Lookups cache parsed entries by word; the full walk follows index order and adds nothing to that
 * cache. In both, phrase remnants are marked only once a headword's entries are all parsed, since
 * they are compared with one another.
 */
#include "platform/translation/Dictd.h"

#include <QRegularExpression>
#include <QtEndian>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "platform/core/Log.h"
#include "platform/core/CacheFile.h"

namespace gm {
namespace {

// Upper limit of inflated chunks kept per file, ordered from most to least recently used.
constexpr size_t kCachedChunks = 8;
constexpr char kPlainMagic[] = "GMDICT2\n";  // 2: block sums
// When this many words are cached, lookup() empties the whole cache instead of evicting single
// words.
constexpr qsizetype kCachedWords = 20000;

// Assembles the value from single bytes, so neither alignment nor the host's byte order matters:
// the bytes 0x34 0x12 give 0x1234.
quint16 le16(const uchar* p) { return static_cast<quint16>(p[0] | (p[1] << 8)); }

// Only unaccented a-z and A-Z count. senseItems() uses this to notice where a Russian sense line
// turns into English.
bool hasLatin(const QString& s) {
  for (QChar c : s) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  }
  return false;
}

}  // namespace

// ---- dictzip ---------------------------------------------------------------------

std::unique_ptr<DictzipFile> DictzipFile::open(const QString& path, QString* error, const QString& plainCopy) {
  // Every early return below destroys this object, and its destructor unmaps whatever was mapped
  // by then.
  std::unique_ptr<DictzipFile> f(new DictzipFile);
  f->path_ = path;
  f->file_.setFileName(path);
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, why);
    return nullptr;
  };
  if (!f->file_.open(QIODevice::ReadOnly)) return fail(f->file_.errorString());
  f->size_ = f->file_.size();
  // A gzip file has at least a 10-byte header and an 8-byte trailer; the check also makes the
  // fixed header reads below stay inside the mapping.
  if (f->size_ < 18) return fail(QStringLiteral("too short for a dictzip file"));
  f->data_ = f->file_.map(0, f->size_);
  if (!f->data_) return fail(QStringLiteral("cannot be mapped: %1").arg(f->file_.errorString()));
  const uchar* d = f->data_;
  const quint64 size = static_cast<quint64>(f->size_);
  if (d[0] != 0x1f || d[1] != 0x8b || d[2] != 8) return fail(QStringLiteral("not a gzip file"));
  const uchar flags = d[3];
  // Flag 4 says that an extra field follows the header. Dictzip keeps its chunk table there, and
  // without the table no random access is possible.
  if (!(flags & 4)) return fail(QStringLiteral("no dictzip chunk table (plain gzip)"));
  const quint64 xlen = le16(d + 10);
  quint64 pos = 12;
  const quint64 extraEnd = pos + xlen;
  if (extraEnd > size) return fail(QStringLiteral("truncated header"));
  bool found = false;
  // The extra field is a run of subfields, each with two identifying bytes, a 16-bit length and
  // its data. Subfields other than "RA" are stepped over.
  while (pos + 4 <= extraEnd) {
    const uchar si1 = d[pos], si2 = d[pos + 1];
    const quint64 len = le16(d + pos + 2);
    pos += 4;
    if (pos + len > extraEnd) return fail(QStringLiteral("damaged extra field"));
    if (si1 == 'R' && si2 == 'A') {
      if (len < 6) return fail(QStringLiteral("damaged chunk table"));
      const quint16 version = le16(d + pos);
      f->chunkLength_ = le16(d + pos + 2);
      const quint64 count = le16(d + pos + 4);
      // The table has three 16-bit numbers and then one 16-bit compressed size per chunk, so 3
      // chunks need at least 12 bytes. A chunk length of zero is refused because read() divides by
      // it.
      if (version != 1 || f->chunkLength_ == 0 || len < 6 + 2 * count)
        return fail(QStringLiteral("damaged chunk table"));
      f->chunkEnds_.reserve(count);
      quint64 end = 0;
      // Turns sizes into running ends: 100, 80, 120 become 100, 180, 300. They are relative to the
      // first chunk until the header's full length is known.
      for (quint64 i = 0; i < count; ++i) {
        end += le16(d + pos + 6 + 2 * i);
        f->chunkEnds_.push_back(end);
      }
      found = true;
    }
    pos += len;
  }
  if (!found) return fail(QStringLiteral("no dictzip chunk table"));
  pos = extraEnd;
  // Steps past a NUL-terminated string. Without a terminator pos ends at size + 1, which the
  // truncation check after the optional fields catches.
  auto skipString = [&]() {
    while (pos < size && d[pos] != 0) ++pos;
    ++pos;
  };
  // The optional fields have a fixed order: file name (8), comment (16), then a two-byte header
  // checksum (2). Skipping them in another order would misplace the start of the data.
  if (flags & 8) skipString();
  if (flags & 16) skipString();
  if (flags & 2) pos += 2;
  if (pos > size) return fail(QStringLiteral("truncated header"));
  f->dataStart_ = pos;
  // Makes the ends absolute file positions: with the data starting at 50, ends 100, 180, 300
  // become 150, 230, 350, and chunk 1 occupies bytes 150 up to 230.
  for (quint64& end : f->chunkEnds_) end += pos;
  // The ends never decrease, so checking the last one covers them all.
  if (!f->chunkEnds_.empty() && f->chunkEnds_.back() > size)
    return fail(QStringLiteral("truncated: the chunk table points past the end of the file"));
  // A copy that cannot be made is no reason to fail: the file then stays readable through its
  // chunks.
  if (!plainCopy.isEmpty()) f->keepPlainCopy(plainCopy);
  return f;
}

DictzipFile::~DictzipFile() {
  if (data_) file_.unmap(const_cast<uchar*>(data_));
}

// Tries an existing copy first; failing that, inflates everything, writes it and opens the result.
// plainFile_ is set only by a copy that passed the size check, and stays null otherwise.
void DictzipFile::keepPlainCopy(const QString& path) {
  const QByteArray description = CacheFile::describeFiles({path_});
  const QByteArrayView magic(kPlainMagic, 8);
  // Only the last chunk may be short: a copy of any other length is not this file's.
  auto use = [&](std::unique_ptr<CacheFile> copy) {
    if (!copy) return false;
    const quint64 size = static_cast<quint64>(copy->size() - copy->contentOffset());
    // With 3 chunks of 1000 bytes, 2000 bytes or fewer would mean that the last chunk is missing,
    // and more than the uncompressed size cannot come from this file. A file without chunks
    // accepts only an empty copy.
    if (chunkEnds_.empty() ? size != 0
                           : size <= static_cast<quint64>(chunkLength_) * (chunkEnds_.size() - 1) ||
                                 size > uncompressedSize())
      return false;
    plainSize_ = size;
    plainFile_ = std::move(copy);
    // Reads go to the copy from here on, so inflated chunks would only take up memory.
    cache_.clear();
    return true;
  };
  if (use(CacheFile::open(path, magic, description, CacheFile::Check::onFirstRead))) return;
  // A damaged chunk: no copy; reading the chunks loses only the entries in it.
  QByteArray bytes = CacheFile::header(magic, description);
  if (!inflateAll(bytes)) return;
  CacheFile::finish(bytes);
  QString error;
  if (CacheFile::write(path, bytes, &error)) {
    // The new file passes through the same opening and size check as an old one before it is used.
    if (use(CacheFile::open(path, magic, description, CacheFile::Check::onFirstRead))) return;
    error = QStringLiteral("cannot read it back");
  }
  logLine(QStringLiteral("[Dictd] Could not keep %1 decompressed at %2: %3; its chunks are inflated as read")
              .arg(path_, path, error));
}

// Appends the whole uncompressed text to out, which may already hold a header. On failure out can
// be left with part of the text, so the caller must not use it.
bool DictzipFile::inflateAll(QByteArray& out) const {
  if (chunkEnds_.empty()) return false;
  const qsizetype uncompressedBegin = out.size();
  out.reserve(out.size() + static_cast<qsizetype>(uncompressedSize()));
  QByteArray buffer(static_cast<qsizetype>(chunkLength_), Qt::Uninitialized);
  for (size_t index = 0; index < chunkEnds_.size(); ++index) {
    // The buffer has the full chunk length, so a chunk before the last counts as sound only if it
    // fills the buffer exactly.
    const auto inflated = inflateChunk(index, buffer.data(), buffer.size());
    if (!inflated || !inflated->sound) return false;
    out.append(buffer.constData(), inflated->produced);
  }
  // The gzip trailer's CRC-32 and length of the whole: damage the chunks alone would not show.
  if (static_cast<quint64>(size_) < chunkEnds_.back() + 8) return false;
  const uchar* trailer = data_ + size_ - 8;
  // Only the bytes added here are summed; the header already in out is not part of the gzip
  // content.
  const qsizetype content = out.size() - static_cast<qsizetype>(uncompressedBegin);
  const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(out.constData() + uncompressedBegin),
                            static_cast<z_size_t>(content));
  // The trailer stores the CRC-32 first and then the length modulo 2^32, hence the comparison in
  // 32 bits.
  return qFromLittleEndian<quint32>(trailer) == static_cast<quint32>(crc) &&
         qFromLittleEndian<quint32>(trailer + 4) == static_cast<quint32>(content);
}

// Inflates one chunk from its beginning into out, stopping at capacity, so a caller may ask for
// just the first part. It keeps no state between calls, which lets chunks be read in any order.
std::optional<DictzipFile::InflateResult> DictzipFile::inflateChunk(size_t index, char* out,
                                                                   qsizetype capacity) const {
  const quint64 begin = index == 0 ? dataStart_ : chunkEnds_[index - 1];
  z_stream z;
  std::memset(&z, 0, sizeof z);
  // Negative window bits select raw deflate: a chunk has no gzip or zlib header of its own. 15 is
  // the largest window.
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(data_ + begin);
  z.avail_in = static_cast<uInt>(chunkEnds_[index] - begin);
  z.next_out = reinterpret_cast<Bytef*>(out);
  z.avail_out = static_cast<uInt>(capacity);
  const int rc = inflate(&z, Z_SYNC_FLUSH);
  const qsizetype produced = capacity - static_cast<qsizetype>(z.avail_out);
  // The stream is released before the result is judged, so no outcome leaks it.
  inflateEnd(&z);
  const bool last = index + 1 >= chunkEnds_.size();
  // A full output buffer can stop inflation in mid-chunk, so ending without Z_STREAM_END is
  // normal. Less output than asked for is accepted for the last chunk alone, the only one that may
  // be short.
  const bool sound = (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) && produced > 0 &&
                     (produced == capacity || last);
  return InflateResult{produced, rc == Z_STREAM_END, sound};
}

// Returns at least the first needed bytes of a chunk, or fewer if the chunk itself is shorter. The
// pointer refers into cache_ and holds only until the next call, which may reorder or drop
// entries; read() copies from it at once.
const QByteArray* DictzipFile::chunk(size_t index, quint64 needed, QString* error) const {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->index != index) continue;
    // A cached beginning serves if it reaches far enough; a whole chunk serves even when shorter
    // than needed, as inflating again would yield no more.
    if (it->whole || static_cast<quint64>(it->bytes.size()) >= needed) {
      // Moves the hit to the front and keeps the order of the rest: A, B, C with a hit on C
      // becomes C, A, B.
      if (it != cache_.begin()) std::rotate(cache_.begin(), it, it + 1);
      return &cache_.front().bytes;
    }
    cache_.erase(it);  // too short a beginning: inflated again, further
    break;
  }
  // Inflating is most of a look-up's cost: stop at the entry, rounded up so that the
  // entries after it (often read next) come along.
  const quint64 want = std::min<quint64>(chunkLength_, (needed + 8191) / 8192 * 8192);
  QByteArray out(static_cast<qsizetype>(want), Qt::Uninitialized);
  const auto inflated = inflateChunk(index, out.data(), out.size());
  if (!inflated) {
    if (error) *error = QStringLiteral("%1: zlib could not start").arg(path_);
    return nullptr;
  }
  if (!inflated->sound) {
    if (error) *error = QStringLiteral("%1: chunk %2 is damaged").arg(path_).arg(index);
    return nullptr;
  }
  const qsizetype produced = inflated->produced;
  // Output shorter than asked for also means that the chunk is exhausted. Without this mark, a
  // short last chunk would be inflated again each time more was requested of it.
  const bool whole = inflated->ended || produced < out.size() || want == chunkLength_;
  out.truncate(produced);
  // Drops the least recently used chunk before inserting, so the limit is not exceeded even
  // briefly.
  if (cache_.size() >= kCachedChunks) cache_.pop_back();
  cache_.insert(cache_.begin(), {index, std::move(out), whole});
  return &cache_.front().bytes;
}

// Returns exactly length bytes or nothing, never a shortened entry.
std::optional<QByteArray> DictzipFile::read(quint64 offset, quint64 length, QString* error) const {
  QByteArray out;
  // An empty range succeeds at any offset, and leaving here keeps the "length - 1" below from
  // wrapping around at offset 0.
  if (length == 0) return out;
  if (plainFile_) {
    // Compares by subtraction because offset + length could overflow with numbers from a damaged
    // index; the first test keeps the subtraction from going below zero.
    if (offset > plainSize_ || length > plainSize_ - offset) {
      if (error) *error = QStringLiteral("%1: entry lies beyond the end of the data").arg(path_);
      return std::nullopt;
    }
    if (auto bytes = plainFile_->read(plainFile_->contentOffset() + qint64(offset), qint64(length))) return bytes;
    // Damaged or cut short: the chunks answer from now on, and the next open makes the copy again.
    logLine(QStringLiteral("[Dictd] The decompressed copy of %1 is %2; its chunks are inflated as read")
                .arg(path_, plainFile_->damaged() ? QStringLiteral("damaged") : QStringLiteral("unreadable")));
    plainFile_->discard();
    plainFile_.reset();
  }
  // With chunks of 1000 bytes, offset 2500 and length 1700 touch chunks 2 to 4, contributing 500,
  // 1000 and 200 bytes.
  const quint64 first = offset / chunkLength_;
  const quint64 last = (offset + length - 1) / chunkLength_;
  if (last >= chunkEnds_.size()) {
    if (error) *error = QStringLiteral("%1: entry lies beyond the end of the data").arg(path_);
    return std::nullopt;
  }
  out.reserve(static_cast<qsizetype>(length));
  for (quint64 i = first; i <= last; ++i) {
    const quint64 chunkStart = i * chunkLength_;
    // Asks for the chunk only as far as the entry reaches: in that example, the first 200 bytes of
    // chunk 4.
    const QByteArray* c = chunk(i, std::min<quint64>(offset + length - chunkStart, chunkLength_), error);
    if (!c) return std::nullopt;
    const quint64 from = std::max(offset, chunkStart) - chunkStart;
    const quint64 to = std::min(offset + length, chunkStart + static_cast<quint64>(c->size())) - chunkStart;
    // The chunk number can be valid while the range starts past the end of a short last chunk;
    // this also keeps the unsigned difference below from wrapping.
    if (from >= to) {
      if (error) *error = QStringLiteral("%1: entry lies beyond the end of the data").arg(path_);
      return std::nullopt;
    }
    out.append(c->constData() + from, static_cast<qsizetype>(to - from));
  }
  // Catches an entry that begins inside the last chunk but runs past its end.
  if (static_cast<quint64>(out.size()) != length) {
    if (error) *error = QStringLiteral("%1: entry lies beyond the end of the data").arg(path_);
    return std::nullopt;
  }
  return out;
}

// ---- index -----------------------------------------------------------------------

std::optional<quint64> decodeDictdNumber(QByteArrayView digits) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  quint64 v = 0;
  // Ten digits of 6 bits make 60 bits, which fit in 64; longer numbers are refused before they can
  // overflow.
  if (digits.isEmpty() || digits.size() > 10) return std::nullopt;
  for (char c : digits) {
    const char* p = std::strchr(alphabet, c);
    // strchr also finds the string's terminator, so a NUL byte has to be excluded separately.
    if (!p || c == 0) return std::nullopt;
    // The most significant digit comes first: "BA" is 1 * 64 + 0 = 64.
    v = v * 64 + static_cast<quint64>(p - alphabet);
  }
  return v;
}

std::unique_ptr<DictdIndex> DictdIndex::open(const QString& path, QString* error) {
  std::unique_ptr<DictdIndex> idx(new DictdIndex);
  idx->file_.setFileName(path);
  if (!idx->file_.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, idx->file_.errorString());
    return nullptr;
  }
  idx->size_ = idx->file_.size();
  // An empty file cannot be mapped. It counts as an index without entries: data_ stays null, and
  // find() and forEach() test for that.
  if (idx->size_ > 0) {
    idx->data_ = reinterpret_cast<const char*>(idx->file_.map(0, idx->size_));
    if (!idx->data_) {
      if (error) *error = QStringLiteral("%1: cannot be mapped").arg(path);
      return nullptr;
    }
  }
  return idx;
}

namespace {

// One index line starting at p: its headword and entry; false when malformed.
bool parseIndexLine(const char* p, const char* end, QByteArrayView* headword, DictdIndex::Entry* entry,
                    const char** next) {
  const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
  if (!eol) eol = end;
  *next = eol == end ? end : eol + 1;
  const char* t1 = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(eol - p)));
  if (!t1) return false;
  const char* t2 = static_cast<const char*>(std::memchr(t1 + 1, '\t', static_cast<size_t>(eol - t1 - 1)));
  if (!t2) return false;
  // A further column may follow the length; its content is ignored.
  const char* t3 = static_cast<const char*>(std::memchr(t2 + 1, '\t', static_cast<size_t>(eol - t2 - 1)));
  const char* lenEnd = t3 ? t3 : eol;
  *headword = QByteArrayView(p, t1 - p);
  // The headword is already set at this point, so find() can recognise a line with unreadable
  // numbers as belonging to its key and go on to the next one.
  const auto offset = decodeDictdNumber(QByteArrayView(t1 + 1, t2 - t1 - 1));
  const auto length = decodeDictdNumber(QByteArrayView(t2 + 1, lenEnd - t2 - 1));
  if (!offset || !length) return false;
  *entry = {*offset, *length};
  return true;
}

// Compares the text up to the tab with the key by byte value. A headword that is a prefix of the
// key sorts first: "cat" against "cats" gives -1.
int compareHeadword(const char* p, const char* end, QByteArrayView key) {
  const char* tab = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)));
  const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
  const char* stop = tab && (!eol || tab < eol) ? tab : (eol ? eol : end);
  const size_t n = static_cast<size_t>(stop - p);
  const int c = std::memcmp(p, key.data(), std::min(n, static_cast<size_t>(key.size())));
  if (c != 0) return c;
  return n < static_cast<size_t>(key.size()) ? -1 : (n > static_cast<size_t>(key.size()) ? 1 : 0);
}

}  // namespace

// Finds the first line whose headword is not below the key, then collects the lines equal to it.
// The index must be sorted by byte value, or matches can be missed.
QList<DictdIndex::Entry> DictdIndex::find(const QByteArray& key) const {
  QList<Entry> out;
  if (!data_ || key.isEmpty()) return out;
  const char* begin = data_;
  const char* end = data_ + size_;
  const char* lo = begin;
  const char* hi = end;
  while (lo < hi) {
    const char* mid = lo + (hi - lo) / 2;
    // The middle falls anywhere within a line, so it is moved back to the line's start. lo and hi
    // thus stay on line starts or the end of the file, and every round shrinks the range.
    const char* p = mid;
    while (p > lo && p[-1] != '\n') --p;
    if (compareHeadword(p, end, key) < 0) {
      const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      lo = eol ? eol + 1 : end;
    } else {
      hi = p;
    }
  }
  for (const char* p = lo; p < end;) {
    QByteArrayView headword;
    Entry entry;
    const char* next = nullptr;
    const bool ok = parseIndexLine(p, end, &headword, &entry, &next);
    // Equal headwords are adjacent, so the first different one ends the matches.
    if (headword != QByteArrayView(key)) break;
    if (ok) out.append(entry);
    p = next;
  }
  return out;
}

// Visits entries in file order and passes over malformed lines. The visitor gets its own copy of
// the headword, not a view into the mapping.
void DictdIndex::forEach(const std::function<void(const QByteArray&, Entry)>& visit) const {
  if (!data_) return;
  const char* end = data_ + size_;
  for (const char* p = data_; p < end;) {
    QByteArrayView headword;
    Entry entry;
    const char* next = nullptr;
    if (parseIndexLine(p, end, &headword, &entry, &next)) visit(headword.toByteArray(), entry);
    p = next;
  }
}

// ---- entry bodies ----------------------------------------------------------------

// Register labels: the sense or item belongs to a style, period or region of speech
// (colloquial, slang, dated, poetic, rare, dialect), not the neutral word a learner
// is after. Subject-field labels ([zool.], _карт.) only mark the topic.
bool isRegisterLabel(QString label) {
  static const QSet<QString> names{
      // FreeDict and Ding (English and German abbreviations)
      "coll", "colloq", "ugs", "slang", "sl", "vulg", "derog", "pej", "pejor", "fam", "inf", "infml", "obs",
      "obsol", "veraltet", "altertümlich", "archaic", "arch", "dated", "old", "poet", "liter", "lit", "rare",
      "selten", "dial", "regional", "humor", "hum", "euphem", "fig", "übtr", "iron", "childish", "Kindersprache",
      "Jugendsprache", "Sprw", "prov",
      // Mueller (Russian abbreviations)
      "разг", "уст", "поэт", "редк", "груб", "шутл", "презр", "диал", "книжн", "прост", "жарг", "ирон", "бран",
      "фам", "ласк", "неодобр", "вульг", "арх", "сл", "школ", "детск",
      // CC-CEDICT and JMdict remarks
      "archaic", "archaism", "literary", "dialect", "vulgar", "colloquial", "obsolete", "classical", "Cantonese",
      "Taiwan", "old-fashioned", "onomatopoeia", "euphemism", "humorous", "derogatory", "abbr"};
  static const QRegularExpression separators(QStringLiteral("[\\s,;/]+"));
  // Brackets and underscores go first, then the label is split: "[zool., coll.]" gives "zool." and
  // "coll.", and the second, without its full stop, is in the set. One match is enough, and case
  // matters.
  label.remove(u'[').remove(u']').remove(u'(').remove(u')').remove(u'_');
  for (const QString& part : label.split(separators, Qt::SkipEmptyParts)) {
    QString p = part;
    while (p.endsWith(u'.')) p.chop(1);
    if (names.contains(p)) return true;
  }
  return false;
}

namespace {

// Removes leading labels: "[adm.]", "{n}", "_разг.", "(тж. the H.)"; sets *tagged for
// domain and register labels and *restricted for register labels.
QString stripLeadingLabels(QString t, bool* tagged, bool* restricted = nullptr) {
  static const QRegularExpression label(QStringLiteral(
      R"(^(?:\[[^\]]*\]|\{[^}]*\}|\([^)]*\)|_[^\s.]+\.?|<[^>]*>|/[^/]*/)\s*)"));
  // Takes off one label per round: "[zool.] {m} Hund" becomes "{m} Hund" and then "Hund". The
  // flags are only ever set here, so callers can gather them over several calls.
  for (;;) {
    // Most items start with a letter: no label, and no need for the expression.
    if (t.isEmpty() || !QStringView(u"[{(_</").contains(t[0])) break;
    const auto m = label.match(t);
    if (!m.hasMatch() || m.capturedLength() == 0) break;
    const QChar c = t[0];
    // Only square brackets and underscores hold domain or register labels; grammar tags, remarks
    // and pronunciations are removed without a mark.
    if (c == u'[' || c == u'_') {
      *tagged = true;
      if (restricted && isRegisterLabel(m.captured(0).trimmed())) *restricted = true;
    }
    t = t.mid(m.capturedLength()).trimmed();
  }
  return t;
}

bool opens(QChar c) { return c == u'(' || c == u'[' || c == u'{' || c == u'<'; }
bool closes(QChar c) { return c == u')' || c == u']' || c == u'}' || c == u'>'; }

// Splits at ";" and "," that are not inside (), [], {} or <>.
QStringList splitOutsideBrackets(const QString& text) {
  QStringList parts;
  // Brackets are counted without regard to their kind. "a (b, c); d" gives "a (b, c)" and " d";
  // after a bracket that is never closed, the rest stays in one piece.
  int depth = 0;
  qsizetype from = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (opens(c)) {
      ++depth;
    } else if (closes(c) && depth > 0) {
      --depth;
    } else if ((c == u';' || c == u',') && depth == 0) {
      parts.append(text.mid(from, i - from));
      from = i + 1;
    }
  }
  parts.append(text.mid(from));
  return parts;
}

// One item taken apart: the word before its first grammar tag ("Straße <fem>Str." is
// "Straße": what follows a tag is an abbreviation or variant), with bracketed remarks
// removed at any depth ("dog (Canis (lupus) familiaris)"); labels anywhere in it are
// reported. A bracket left open (a label cut off at a comma) ends the item.
QString cleanItem(const QString& raw, bool* tagged, bool* restricted) {
  QString out;
  int depth = 0;
  qsizetype groupStart = -1;
  bool cut = false;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QChar c = raw[i];
    if (opens(c)) {
      if (depth == 0) {
        groupStart = i;
        // A grammar tag ends the word it describes.
        if ((c == u'<' || c == u'{') && !out.trimmed().isEmpty()) cut = true;
      }
      ++depth;
      // The space keeps words on either side of a remark apart; simplified() removes any surplus
      // at the end.
      out += u' ';
    } else if (closes(c)) {
      // Acts only when the outermost group closes, so a nested label is judged as part of the
      // group around it.
      if (depth > 0 && --depth == 0 && groupStart >= 0) {
        if (raw[groupStart] == u'[') {
          *tagged = true;
          if (isRegisterLabel(raw.mid(groupStart, i - groupStart + 1))) *restricted = true;
        }
        groupStart = -1;
      }
      // A stray closing bracket is a remnant of a remark cut off before it.
    } else if (depth == 0 && !cut) {
      out += c;
    }
  }
  return out.simplified();
}

// "etw." and "sth." at an item's edge are slots for an argument, not part of the word.
QString dropPlaceholders(QString item) {
  static const QRegularExpression edge(QStringLiteral(
      R"(^(?:(?:etw|jdm|jdn|jds|jd|sth|sb|smth|smb|s\.o|s\.th|o\.s)\.(?:/(?:etw|jdm|jdn|jds|jd)\.)*\s+)+|(?:\s+(?:(?:etw|jdm|jdn|jds|jd|sth|sb|smth|smb|s\.o|s\.th|o\.s)\.(?:/(?:etw|jdm|jdn|jds|jd)\.)*))+$)"));
  if (!item.contains(u'.')) return item;  // every placeholder ends in a full stop
  const QString out = QString(item).remove(edge).simplified();
  // If removal would leave nothing, the item is kept as it was, since senseItems() discards empty
  // ones.
  return out.isEmpty() ? item : out;
}

// A sense line's items: split at ";" and ",", remarks and labels removed.
void senseItems(const QString& text, DictdStyle style, DictdSense* sense, bool senseRestricted) {
  for (const QString& piece : splitOutsideBrackets(text)) {
    // A register label on the whole sense applies to each item, whereas one found in an item
    // applies to that item alone. The tagged flag, in contrast, is collected for the sense as a
    // whole.
    bool restricted = senseRestricted;
    QString item = stripLeadingLabels(piece.trimmed(), &sense->tagged, &restricted);
    item = dropPlaceholders(cleanItem(item, &sense->tagged, &restricted));
    if (item.isEmpty()) continue;
    // Mueller's sense lines run on into English examples: the senses end there.
    if (style == DictdStyle::mueller && hasLatin(item)) break;
    // items and restricted run in parallel: the same position in both describes the same item, so
    // they must grow together.
    sense->items.append(item);
    sense->restricted.append(restricted);
  }
}

// The letters of a word without case or accents, for telling whether items are sorted.
QString sortKey(const QString& s) {
  QString out;
  // Decomposition separates accents from their letters, and the filter then drops them: "Äpfel"
  // becomes "apfel".
  for (QChar c : s.normalized(QString::NormalizationForm_D)) {
    if (c.isLetterOrNumber() || c == u' ') out += c.toLower();
  }
  return out;
}

bool isAlphabetical(const QStringList& items) {
  // Two items are in order too easily by chance to indicate a sorted list.
  if (items.size() < 3) return false;
  for (qsizetype i = 1; i < items.size(); ++i) {
    if (sortKey(items[i - 1]) > sortKey(items[i])) return false;
  }
  return true;
}

QString bodyHeadword(const QString& line, QString* pronunciation) {
  bool unused = false;
  QString h = stripLeadingLabels(line.trimmed(), &unused);  // JMdict's " [ichi1] 本 /…/"
  static const QRegularExpression slashes(QStringLiteral(R"(/+([^/]+)/+)"));
  // The pronunciation is read before the headword is cut, because the cut removes it. Without one,
  // *pronunciation is left as it was.
  if (const auto m = slashes.match(h); m.hasMatch()) *pronunciation = m.captured(1).trimmed();
  // The headword ends at a space followed by an opening bracket or slash, or at a run of two or
  // more spaces: "Hund /hʊnt/ <n>" leaves "Hund".
  static const QRegularExpression stop(QStringLiteral(R"(\s+[/<\[{(]|\s{2,})"));
  const auto m = stop.match(h);
  if (m.hasMatch()) h.truncate(m.capturedStart());
  return h.trimmed();
}

// A line split where a sense number stands in mid-line ("猫 2." or "a 2. b"): the
// pieces after the first begin a new numbered sense.
QStringList splitAtSenseNumbers(const QString& line) {
  // Only the space is consumed, so the number stays with its piece: "a 2. b" gives "a" and "2. b".
  // The full stop must be followed by a space or the end, which leaves "3.5" whole.
  static const QRegularExpression mid(QStringLiteral(R"((?<=\S)\s+(?=\d{1,2}\.(?:\s|$)))"));
  if (!line.contains(u'.')) return {line};
  return line.split(mid);
}

}  // namespace

// Skips senses without items; the result is empty when no sense has one.
QString DictdEntry::gloss() const {
  for (const DictdSense& s : senses) {
    if (!s.items.isEmpty()) return s.items.first();
  }
  return {};
}

DictdEntry parseDictdEntry(const QString& body, DictdStyle style) {
  // Matches one or more numbers in a row, such as "1.", "2)" or "_II", so "_II 1. word" loses both
  // at once.
  static const QRegularExpression number(QStringLiteral(R"(^(?:\d+\s*[.)]\s*|_[IVX]+\s*)+)"));
  DictdEntry e;
  QStringList lines = body.split(u'\n');
  if (lines.isEmpty()) return e;
  e.headword = bodyHeadword(lines.first(), &e.pronunciation);
  int i = 1;
  if (style == DictdStyle::ding && lines.size() > 1) {
    // Line 2 holds grammar and, for phrase entries, the rest of the phrase; its labels
    // ("{m} [zool.]") belong to the sense. The sense line may wrap onto further lines.
    DictdSense sense;
    bool restricted = false;
    if (!stripLeadingLabels(lines[1].trimmed(), &sense.tagged, &restricted).isEmpty()) e.phrase = true;
    QStringList rest = lines.mid(2);
    const QString text = stripLeadingLabels(rest.join(u' ').simplified(), &sense.tagged, &restricted);
    senseItems(text, style, &sense, restricted);
    sense.alphabetical = isAlphabetical(sense.items);
    if (!sense.items.isEmpty()) e.senses.append(sense);
    return e;
  }
  for (; i < lines.size(); ++i) {
    const QString t0 = lines[i].trimmed();
    if (t0.isEmpty()) continue;
    if (t0.startsWith(u'"')) {
      // An example belongs to the latest sense; before the first sense there is nothing to count
      // it for.
      if (!e.senses.isEmpty()) ++e.senses.last().examples;
      continue;
    }
    if (t0.startsWith(QStringLiteral("Note:"))) {
      // A subject-field or usage note on the sense before it.
      if (!e.senses.isEmpty()) e.senses.last().tagged = true;
      continue;
    }
    if (t0.startsWith(QStringLiteral("see:")) || t0.startsWith(QStringLiteral("Synonym")) ||
        t0.startsWith(QStringLiteral("Antonym")))
      continue;
    const QStringList pieces = splitAtSenseNumbers(t0);
    for (qsizetype p = 0; p < pieces.size(); ++p) {
      QString t = pieces[p].trimmed();
      // Pieces after the first were split off at a number, so they are numbered by construction.
      bool numbered = p > 0;
      if (const auto m = number.match(t); m.hasMatch() && m.capturedLength() > 0) {
        t = t.mid(m.capturedLength());
        numbered = true;
      }
      if (t.startsWith(u'(') && t.endsWith(u')')) continue;  // a part-of-speech line
      // Once a first sense exists, only a number starts another in this style; other lines would
      // otherwise pass for senses of their own.
      if (style == DictdStyle::mueller && !numbered && !e.senses.isEmpty()) continue;  // continuation
      DictdSense sense;
      bool restricted = false;
      const QString rest = stripLeadingLabels(t, &sense.tagged, &restricted);
      if (rest.isEmpty()) continue;  // a pronunciation or part-of-speech line
      if (rest.startsWith(u'=')) {
        static const QRegularExpression remark(QStringLiteral(R"(\([^)]*\))"));
        // Keeps the first cross-reference without its remarks: "= word (note)" gives "word". The
        // line adds no sense.
        if (e.reference.isEmpty()) e.reference = QString(rest.mid(1)).remove(remark).simplified();
        continue;
      }
      senseItems(rest, style, &sense, restricted);
      if (sense.items.isEmpty()) continue;
      sense.alphabetical = isAlphabetical(sense.items);
      e.senses.append(sense);
    }
  }
  return e;
}

// Marks an entry whose pronunciation extends that of another entry with the same headword: it
// describes a longer phrase of which the headword shows only a part.
void markPhraseRemnants(QList<DictdEntry>& entries) {
  auto sounds = [](const QString& p) {
    QString s;
    for (QChar c : p)
      if (c.isLetter()) s += c;
    return s;
  };
  for (DictdEntry& a : entries) {
    const QString pa = sounds(a.pronunciation);
    if (pa.isEmpty() || a.phrase) continue;
    for (const DictdEntry& b : entries) {
      const QString pb = sounds(b.pronunciation);
      if (&a == &b || pb.isEmpty() || b.headword != a.headword) continue;
      // Spaces and punctuation are already gone, so "ab cd" counts as "abcd" and extends "ab". At
      // least two more letters are required, so a single added sound does not make a phrase.
      if (pa.size() >= pb.size() + 2 && pa.startsWith(pb)) {
        a.phrase = true;
        break;
      }
    }
  }
}

// ---- dictionary ------------------------------------------------------------------

std::unique_ptr<DictdDictionary> DictdDictionary::open(const QString& folder, const QString& name, DictdStyle style,
                                                       QString* error, const QString& plainCopy) {
  std::unique_ptr<DictdDictionary> d(new DictdDictionary);
  d->name_ = name;
  d->style_ = style;
  // The index and the data must both open; whichever fails leaves its message in *error.
  d->index_ = DictdIndex::open(folder + u'/' + name + QStringLiteral(".index"), error);
  if (!d->index_) return nullptr;
  d->data_ = DictzipFile::open(folder + u'/' + name + QStringLiteral(".dict.dz"), error, plainCopy);
  if (!d->data_) return nullptr;
  d->files_ = {folder + u'/' + name + QStringLiteral(".index"), folder + u'/' + name + QStringLiteral(".dict.dz")};
  return d;
}

QList<DictdEntry> DictdDictionary::lookup(const QString& word) const {
  // Looks up the lower-case form, which is also the cache key, so spellings differing only in case
  // share one result.
  const QByteArray key = word.toLower().toUtf8();
  // Held through the reads as well, because read() alters the chunk cache although it is const;
  // two look-ups therefore take turns.
  QMutexLocker lock(&cacheMutex_);
  if (const auto it = cache_.constFind(key); it != cache_.constEnd()) return it.value();
  QList<DictdEntry> out;
  for (const DictdIndex::Entry& entry : index_->find(key)) {
    QString error;
    const auto body = data_->read(entry.offset, entry.length, &error);
    // An unreadable entry is left out and the others are still returned.
    if (!body) continue;
    out.append(parseDictdEntry(QString::fromUtf8(*body), style_));
  }
  markPhraseRemnants(out);
  // Bounded: a long session forgets its old words rather than growing without end.
  if (cache_.size() >= kCachedWords) cache_.clear();
  // Stored after the marking, so a hit returns the phrase flags too. An empty result is stored as
  // well, which spares repeated misses the search.
  cache_.insert(key, out);
  return out;
}

void DictdDictionary::forEachEntry(const std::function<void(const QString&, const DictdEntry&)>& visit) const {
  // One headword's entries are adjacent in the index: they are parsed together so that
  // phrase remnants among them are marked as lookup() marks them.
  QByteArray group;
  QList<DictdEntry> entries;
  auto flush = [&] {
    if (entries.isEmpty()) return;
    markPhraseRemnants(entries);
    const QString headword = QString::fromUtf8(group);
    for (const DictdEntry& e : entries) visit(headword, e);
    entries.clear();
  };
  index_->forEach([&](const QByteArray& headword, DictdIndex::Entry entry) {
    // These headwords carry information about the dictionary itself, not words.
    if (headword.startsWith("00database") || headword.startsWith("00-database")) return;
    if (headword != group) {
      // Has to precede the assignment, as flush() reports the collected entries under the headword
      // still in group.
      flush();
      group = headword;
    }
    QString error;
    const auto body = data_->read(entry.offset, entry.length, &error);
    if (!body) return;  // a damaged chunk costs only its entries
    entries.append(parseDictdEntry(QString::fromUtf8(*body), style_));
  });
  // No change of headword follows the last group, so it is delivered here.
  flush();
}

}  // namespace gm
