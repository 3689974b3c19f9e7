#include "platform/translation/Dictd.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace gm {
namespace {

constexpr size_t kCachedChunks = 8;

quint16 le16(const uchar* p) { return static_cast<quint16>(p[0] | (p[1] << 8)); }

bool hasLatin(const QString& s) {
  for (QChar c : s) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  }
  return false;
}

}  // namespace

// ---- dictzip ---------------------------------------------------------------------

std::unique_ptr<DictzipFile> DictzipFile::open(const QString& path, QString* error) {
  std::unique_ptr<DictzipFile> f(new DictzipFile);
  f->path_ = path;
  f->file_.setFileName(path);
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, why);
    return nullptr;
  };
  if (!f->file_.open(QIODevice::ReadOnly)) return fail(f->file_.errorString());
  f->size_ = f->file_.size();
  if (f->size_ < 18) return fail(QStringLiteral("too short for a dictzip file"));
  f->data_ = f->file_.map(0, f->size_);
  if (!f->data_) return fail(QStringLiteral("cannot be mapped: %1").arg(f->file_.errorString()));
  const uchar* d = f->data_;
  const quint64 size = static_cast<quint64>(f->size_);
  if (d[0] != 0x1f || d[1] != 0x8b || d[2] != 8) return fail(QStringLiteral("not a gzip file"));
  const uchar flags = d[3];
  if (!(flags & 4)) return fail(QStringLiteral("no dictzip chunk table (plain gzip)"));
  const quint64 xlen = le16(d + 10);
  quint64 pos = 12;
  const quint64 extraEnd = pos + xlen;
  if (extraEnd > size) return fail(QStringLiteral("truncated header"));
  bool found = false;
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
      if (version != 1 || f->chunkLength_ == 0 || len < 6 + 2 * count)
        return fail(QStringLiteral("damaged chunk table"));
      f->chunkEnds_.reserve(count);
      quint64 end = 0;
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
  auto skipString = [&]() {
    while (pos < size && d[pos] != 0) ++pos;
    ++pos;
  };
  if (flags & 8) skipString();
  if (flags & 16) skipString();
  if (flags & 2) pos += 2;
  if (pos > size) return fail(QStringLiteral("truncated header"));
  f->dataStart_ = pos;
  for (quint64& end : f->chunkEnds_) end += pos;
  if (!f->chunkEnds_.empty() && f->chunkEnds_.back() > size)
    return fail(QStringLiteral("truncated: the chunk table points past the end of the file"));
  return f;
}

DictzipFile::~DictzipFile() {
  if (data_) file_.unmap(const_cast<uchar*>(data_));
}

const QByteArray* DictzipFile::chunk(size_t index, QString* error) const {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->first == index) {
      if (it != cache_.begin()) std::rotate(cache_.begin(), it, it + 1);
      return &cache_.front().second;
    }
  }
  const quint64 begin = index == 0 ? dataStart_ : chunkEnds_[index - 1];
  const quint64 end = chunkEnds_[index];
  QByteArray out(static_cast<qsizetype>(chunkLength_), Qt::Uninitialized);
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -15) != Z_OK) {
    if (error) *error = QStringLiteral("%1: zlib could not start").arg(path_);
    return nullptr;
  }
  z.next_in = const_cast<Bytef*>(data_ + begin);
  z.avail_in = static_cast<uInt>(end - begin);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_SYNC_FLUSH);
  const qsizetype produced = out.size() - static_cast<qsizetype>(z.avail_out);
  inflateEnd(&z);
  if ((rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) || produced == 0 ||
      (produced < out.size() && index + 1 < chunkEnds_.size())) {
    if (error) *error = QStringLiteral("%1: chunk %2 is damaged").arg(path_).arg(index);
    return nullptr;
  }
  out.truncate(produced);
  if (cache_.size() >= kCachedChunks) cache_.pop_back();
  cache_.insert(cache_.begin(), {index, std::move(out)});
  return &cache_.front().second;
}

std::optional<QByteArray> DictzipFile::read(quint64 offset, quint64 length, QString* error) const {
  QByteArray out;
  if (length == 0) return out;
  const quint64 first = offset / chunkLength_;
  const quint64 last = (offset + length - 1) / chunkLength_;
  if (last >= chunkEnds_.size()) {
    if (error) *error = QStringLiteral("%1: entry lies beyond the end of the data").arg(path_);
    return std::nullopt;
  }
  out.reserve(static_cast<qsizetype>(length));
  for (quint64 i = first; i <= last; ++i) {
    const QByteArray* c = chunk(i, error);
    if (!c) return std::nullopt;
    const quint64 chunkStart = i * chunkLength_;
    const quint64 from = std::max(offset, chunkStart) - chunkStart;
    const quint64 to = std::min(offset + length, chunkStart + static_cast<quint64>(c->size())) - chunkStart;
    if (from >= to) {
      if (error) *error = QStringLiteral("%1: entry lies beyond the end of the data").arg(path_);
      return std::nullopt;
    }
    out.append(c->constData() + from, static_cast<qsizetype>(to - from));
  }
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
  if (digits.isEmpty() || digits.size() > 10) return std::nullopt;
  for (char c : digits) {
    const char* p = std::strchr(alphabet, c);
    if (!p || c == 0) return std::nullopt;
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
  const char* t3 = static_cast<const char*>(std::memchr(t2 + 1, '\t', static_cast<size_t>(eol - t2 - 1)));
  const char* lenEnd = t3 ? t3 : eol;
  *headword = QByteArrayView(p, t1 - p);
  const auto offset = decodeDictdNumber(QByteArrayView(t1 + 1, t2 - t1 - 1));
  const auto length = decodeDictdNumber(QByteArrayView(t2 + 1, lenEnd - t2 - 1));
  if (!offset || !length) return false;
  *entry = {*offset, *length};
  return true;
}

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

QList<DictdIndex::Entry> DictdIndex::find(const QByteArray& key) const {
  QList<Entry> out;
  if (!data_ || key.isEmpty()) return out;
  const char* begin = data_;
  const char* end = data_ + size_;
  const char* lo = begin;
  const char* hi = end;
  while (lo < hi) {
    const char* mid = lo + (hi - lo) / 2;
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
    if (headword != QByteArrayView(key)) break;
    if (ok) out.append(entry);
    p = next;
  }
  return out;
}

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

namespace {

// Removes leading labels: "[adm.]", "{n}", "_разг.", "(тж. the H.)"; sets *tagged for
// domain and register labels.
QString stripLeadingLabels(QString t, bool* tagged) {
  static const QRegularExpression label(QStringLiteral(
      R"(^(?:\[[^\]]*\]|\{[^}]*\}|\([^)]*\)|_[^\s.]+\.?|<[^>]*>|/[^/]*/)\s*)"));
  for (;;) {
    const auto m = label.match(t);
    if (!m.hasMatch() || m.capturedLength() == 0) break;
    const QChar c = t[0];
    if (c == u'[' || c == u'_') *tagged = true;
    t = t.mid(m.capturedLength()).trimmed();
  }
  return t;
}

// Splits at ";" and "," that are not inside (), [], {} or <>.
QStringList splitOutsideBrackets(const QString& text) {
  QStringList parts;
  int depth = 0;
  qsizetype from = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'(' || c == u'[' || c == u'{' || c == u'<') {
      ++depth;
    } else if ((c == u')' || c == u']' || c == u'}' || c == u'>') && depth > 0) {
      --depth;
    } else if ((c == u';' || c == u',') && depth == 0) {
      parts.append(text.mid(from, i - from));
      from = i + 1;
    }
  }
  parts.append(text.mid(from));
  return parts;
}

// A sense line's items: split at ";" and ",", remarks and labels removed.
QStringList senseItems(const QString& text, DictdStyle style, bool* tagged) {
  static const QRegularExpression remark(QStringLiteral(R"(\s*(\([^)]*\)|<[^>]*>|\{[^}]*\}|\[[^\]]*\]))"));
  static const QRegularExpression opening(QStringLiteral("[<\\[{(]"));
  QStringList out;
  for (QString item : splitOutsideBrackets(text)) {
    item = stripLeadingLabels(item.trimmed(), tagged);
    item.remove(remark);
    // A cut-off label ("house <n" across a comma) ends the item.
    const qsizetype cut = item.indexOf(opening);
    if (cut >= 0) item.truncate(cut);
    item = item.simplified();
    if (item.isEmpty()) continue;
    // Mueller's sense lines run on into English examples: the senses end there.
    if (style == DictdStyle::mueller && hasLatin(item)) break;
    out.append(item);
  }
  return out;
}

QString bodyHeadword(const QString& line) {
  bool unused = false;
  QString h = stripLeadingLabels(line.trimmed(), &unused);  // JMdict's " [ichi1] 本 /…/"

  static const QRegularExpression stop(QStringLiteral(R"(\s+[/<\[{(]|\s{2,})"));
  const auto m = stop.match(h);
  if (m.hasMatch()) h.truncate(m.capturedStart());
  return h.trimmed();
}

}  // namespace

QString DictdEntry::gloss() const {
  for (const DictdSense& s : senses) {
    if (!s.items.isEmpty()) return s.items.first();
  }
  return {};
}

DictdEntry parseDictdEntry(const QString& body, DictdStyle style) {
  static const QRegularExpression number(QStringLiteral(R"(^(?:\d+\s*[.)]\s*|_[IVX]+\s*)+)"));
  DictdEntry e;
  const QStringList lines = body.split(u'\n');
  if (lines.isEmpty()) return e;
  e.headword = bodyHeadword(lines.first());
  int i = 1;
  if (style == DictdStyle::ding && lines.size() > 1) {
    // Line 2 holds grammar and, for phrase entries, the rest of the phrase.
    bool unused = false;
    if (!stripLeadingLabels(lines[1].trimmed(), &unused).isEmpty()) e.phrase = true;
    i = 2;
  }
  for (; i < lines.size(); ++i) {
    const QString raw = lines[i];
    QString t = raw.trimmed();
    if (t.isEmpty()) continue;
    if (t.startsWith(u'"') || t.startsWith(QStringLiteral("see:")) || t.startsWith(QStringLiteral("Synonym")) ||
        t.startsWith(QStringLiteral("Note:")) || t.startsWith(QStringLiteral("Antonym")))
      continue;
    bool numbered = false;
    if (const auto m = number.match(t); m.hasMatch() && m.capturedLength() > 0) {
      t = t.mid(m.capturedLength());
      numbered = true;
    }
    if (t.startsWith(u'(') && t.endsWith(u')')) continue;  // a part-of-speech line
    if (style == DictdStyle::mueller && !numbered && !e.senses.isEmpty()) continue;  // continuation
    DictdSense sense;
    const QString rest = stripLeadingLabels(t, &sense.tagged);
    if (rest.isEmpty()) continue;  // a pronunciation or part-of-speech line
    if (rest.startsWith(u'=')) {
      static const QRegularExpression remark(QStringLiteral(R"(\([^)]*\))"));
      if (e.reference.isEmpty()) e.reference = QString(rest.mid(1)).remove(remark).simplified();
      continue;
    }
    sense.items = senseItems(rest, style, &sense.tagged);
    if (sense.items.isEmpty()) continue;
    e.senses.append(sense);
    if (style == DictdStyle::ding) break;  // Ding entries hold one sense line
  }
  return e;
}

// ---- dictionary ------------------------------------------------------------------

std::unique_ptr<DictdDictionary> DictdDictionary::open(const QString& folder, const QString& name, DictdStyle style,
                                                       QString* error) {
  std::unique_ptr<DictdDictionary> d(new DictdDictionary);
  d->name_ = name;
  d->style_ = style;
  d->index_ = DictdIndex::open(folder + u'/' + name + QStringLiteral(".index"), error);
  if (!d->index_) return nullptr;
  d->data_ = DictzipFile::open(folder + u'/' + name + QStringLiteral(".dict.dz"), error);
  if (!d->data_) return nullptr;
  d->files_ = {folder + u'/' + name + QStringLiteral(".index"), folder + u'/' + name + QStringLiteral(".dict.dz")};
  return d;
}

QList<DictdEntry> DictdDictionary::lookup(const QString& word) const {
  QList<DictdEntry> out;
  for (const DictdIndex::Entry& entry : index_->find(word.toLower().toUtf8())) {
    QString error;
    const auto body = data_->read(entry.offset, entry.length, &error);
    if (!body) continue;
    out.append(parseDictdEntry(QString::fromUtf8(*body), style_));
  }
  return out;
}

void DictdDictionary::forEachEntry(const std::function<void(const QString&, const DictdEntry&)>& visit) const {
  index_->forEach([&](const QByteArray& headword, DictdIndex::Entry entry) {
    if (headword.startsWith("00database") || headword.startsWith("00-database")) return;
    QString error;
    const auto body = data_->read(entry.offset, entry.length, &error);
    if (!body) return;  // a damaged chunk costs only its entries
    visit(QString::fromUtf8(headword), parseDictdEntry(QString::fromUtf8(*body), style_));
  });
}

}  // namespace gm
