#include "platform/language/WordLists.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "platform/core/CacheFile.h"
#include "platform/core/Log.h"

namespace gm {
namespace {

quint64 hashOf(const QByteArray& utf8) {
  // FNV-1a: stable across runs, and 64 bits keep collisions among a few hundred
  // thousand words out of reach.
  quint64 h = 1469598103934665603ULL;
  for (char c : utf8) {
    // Where char is signed, a byte of a letter like "é" would otherwise be sign-extended and
    // change the upper bits of the hash.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

// The sizes serve both as file name endings and as the low byte of an entry, so they must lie
// between 1 and 255; 0 means absent.
const int kEnglishSizes[] = {10, 20};

// English is read from several files and is not named here. An empty name means the language has
// no list, which is not logged as missing.
QString wordListName(const QString& code) {
  if (code == u"fr") return QStringLiteral("french");
  if (code == u"de") return QStringLiteral("ngerman");
  if (code == u"it") return QStringLiteral("italian");
  if (code == u"pt") return QStringLiteral("portuguese");
  if (code == u"es") return QStringLiteral("spanish");
  return {};
}

// dictd dictionaries by direction; German has FreeDict's and Ding's.
QStringList dictionaryNames(const QString& from, const QString& to) {
  static const std::map<QString, QStringList> toEnglish{
      {"fr", {"freedict-fra-eng"}}, {"de", {"freedict-deu-eng", "german-english"}}, {"it", {"freedict-ita-eng"}},
      {"pt", {"freedict-por-eng"}}, {"es", {"freedict-spa-eng"}}};
  static const std::map<QString, QStringList> fromEnglish{
      {"fr", {"freedict-eng-fra"}}, {"de", {"freedict-eng-deu", "english-german"}}, {"it", {"freedict-eng-ita"}},
      {"pt", {"freedict-eng-por"}}, {"es", {"freedict-eng-spa"}},   {"ru", {"mueller7", "freedict-eng-rus"}}};
  const auto& table = to == u"en" ? toEnglish : fromEnglish;
  auto it = table.find(to == u"en" ? from : to);
  // Exactly one side must be English: "fr" to "de" and "en" to "en" both make the comparison true
  // and give no dictionaries.
  return (from == u"en") == (to == u"en") || it == table.end() ? QStringList() : it->second;
}

QString capitalised(const QString& w) { return w.left(1).toUpper() + w.mid(1); }

}  // namespace

// A word list as sorted hashes, each with the smallest size listing it in its low
// byte (56 bits of hash keep collisions among a few hundred thousand words out of
// reach): 8 bytes a word, a twentieth of the memory of a set of strings. Once built
// it is kept in a cache file (checked whole when opened): the process holds every
// 512th hash, and a lookup reads the one 4 KB block of the file those point to. Pages touched through a map would
// stay in the process, and the kernel maps their neighbours too (a whole 2 MB
// page-cache folio at once), so the list would be resident again.
class WordLists::SortedHashes {
 public:
  // File: a CacheFile header, then the number of hashes, every kStride-th hash from
  // the first, and all the sorted hashes: 64-bit little-endian numbers.
  static constexpr char kMagic[] = "GMWORDS3";  // 3: block sums
  static constexpr size_t kStride = 512;

  void add(const QByteArray& utf8, int size) { entries_.push_back(keyOf(hashOf(utf8)) | quint64(size & 0xFF)); }

  // Must run after the last add() and before the first size(), whose binary search needs the
  // order.
  void seal() {
    std::sort(entries_.begin(), entries_.end());
    // Sorted by hash, then size: the first of equal hashes has the smallest size.
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [](quint64 a, quint64 b) { return keyOf(a) == keyOf(b); }),
                   entries_.end());
    entries_.shrink_to_fit();
  }

  QByteArray serialized(const QByteArray& description) const {
    QByteArray out = CacheFile::header(QByteArrayView(kMagic, 8), description);
    auto put = [&out](quint64 v) {
      char le[8];
      qToLittleEndian(v, le);
      out.append(le, 8);
    };
    out.reserve(out.size() + 8 + qsizetype(samples(entries_.size()) + entries_.size()) * 8);
    put(entries_.size());
    for (size_t i = 0; i < entries_.size(); i += kStride) put(entries_[i]);
    for (quint64 e : entries_) put(e);
    CacheFile::finish(out);
    return out;
  }

  // Reads the hashes from the file from now on; false (nothing changed) when it is
  // not a whole list made from these sources.
  bool open(const QString& path, const QByteArray& description) {
    std::unique_ptr<CacheFile> file = CacheFile::open(path, QByteArrayView(kMagic, 8), description);
    if (!file) return false;
    const qint64 at = file->contentOffset();
    const std::optional<QByteArray> countBytes = file->read(at, 8);
    if (!countBytes) return false;
    const quint64 count = qFromLittleEndian<quint64>(countBytes->constData());
    if (count == 0 || count > quint64(file->size()) / 8 ||
        at + 8 + qint64(samples(count) + count) * 8 != file->size())
      return false;
    const std::optional<QByteArray> sampleBytes = file->read(at + 8, qint64(samples(count)) * 8);
    if (!sampleBytes) return false;
    std::vector<quint64> sample(samples(count));
    for (size_t i = 0; i < sample.size(); ++i) sample[i] = qFromLittleEndian<quint64>(sampleBytes->constData() + i * 8);
    file_ = std::move(file);
    count_ = size_t(count);
    entriesAt_ = at + 8 + qint64(sample.size()) * 8;
    sample_ = std::move(sample);
    entries_.clear();
    entries_.shrink_to_fit();
    return true;
  }

  // 0 when absent.
  int size(const QString& word) const {
    const quint64 key = keyOf(hashOf(word.toUtf8()));
    if (!file_) {
      auto it = std::lower_bound(entries_.begin(), entries_.end(), key);
      return it != entries_.end() && keyOf(*it) == key ? int(*it & 0xFF) : 0;
    }
    // The block whose first hash is the last one not above the key.
    const auto after = std::upper_bound(sample_.begin(), sample_.end(), key | 0xFF);
    if (after == sample_.begin()) return 0;
    const size_t first = size_t(after - sample_.begin() - 1) * kStride;
    const size_t n = std::min(kStride, count_ - first);
    const std::optional<QByteArray> block = file_->read(entriesAt_ + qint64(first) * 8, qint64(n) * 8);
    if (!block) return 0;  // an unreadable block gives no evidence
    size_t lo = 0, hi = n;
    auto entry = [&block](size_t i) { return qFromLittleEndian<quint64>(block->constData() + i * 8); };
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (entry(mid) < key) lo = mid + 1;
      else hi = mid;
    }
    return lo < n && keyOf(entry(lo)) == key ? int(entry(lo) & 0xFF) : 0;
  }

  bool empty() const { return file_ ? count_ == 0 : entries_.empty(); }

 private:
  static quint64 keyOf(quint64 hash) { return hash & ~quint64(0xFF); }
  static size_t samples(size_t count) { return (count + kStride - 1) / kStride; }

  std::vector<quint64> entries_;
  std::unique_ptr<CacheFile> file_;
  std::vector<quint64> sample_;
  size_t count_ = 0;
  qint64 entriesAt_ = 0;
};

// A dictd .index memory-mapped and searched by headword: lines are sorted bytewise.
class WordLists::HeadwordIndex {
 public:
  static std::unique_ptr<HeadwordIndex> open(const QString& path) {
    auto index = std::unique_ptr<HeadwordIndex>(new HeadwordIndex);
    index->file_.setFileName(path);
    // An empty file cannot be mapped, so it is treated like a missing one.
    if (!index->file_.open(QIODevice::ReadOnly) || index->file_.size() == 0) return nullptr;
    index->size_ = index->file_.size();
    // The mapping belongs to file_ and ends with it, so data_ is valid as long as this object
    // lives.
    index->data_ = reinterpret_cast<const char*>(index->file_.map(0, index->size_));
    return index->data_ ? std::move(index) : nullptr;
  }

  bool contains(const QByteArray& key) const {
    // Find the first line whose headword is not below the key.
    qint64 lo = 0, hi = size_;
    // The search halves byte offsets, not line numbers: mid may fall inside a line and is moved
    // back to its start. lo and hi stay at line starts or at the end of the file.
    while (lo < hi) {
      const qint64 mid = lo + (hi - lo) / 2;
      const qint64 start = lineStart(mid);
      if (compare(start, key) < 0) lo = lineEnd(mid) + 1;
      else hi = start;
    }
    // lo can lie past the end when the key sorts after every headword.
    return lo < size_ && compare(lineStart(lo), key) == 0;
  }

 private:
  // A newline belongs to the line it ends, so only the byte before the position is tested;
  // lineEnd() agrees with this.
  qint64 lineStart(qint64 at) const {
    while (at > 0 && data_[at - 1] != '\n') --at;
    return at;
  }
  qint64 lineEnd(qint64 at) const {
    const void* nl = std::memchr(data_ + at, '\n', static_cast<size_t>(size_ - at));
    return nl ? static_cast<const char*>(nl) - data_ : size_;
  }
  // The headword of the line at start against key, bytewise.
  int compare(qint64 start, const QByteArray& key) const {
    qint64 end = start;
    while (end < size_ && data_[end] != '\t' && data_[end] != '\n') ++end;
    const size_t n = static_cast<size_t>(end - start);
    // memcmp compares unsigned bytes, which matches the order of the file also for non-ASCII
    // letters.
    const int c = std::memcmp(data_ + start, key.constData(), std::min(n, static_cast<size_t>(key.size())));
    if (c != 0) return c;
    // With an equal beginning the shorter one comes first: "ice" before "ice cream".
    return n < static_cast<size_t>(key.size()) ? -1 : n > static_cast<size_t>(key.size()) ? 1 : 0;
  }

  QFile file_;
  const char* data_ = nullptr;
  qint64 size_ = 0;
};

WordLists::WordLists(WordListFolders folders) : folders_(std::move(folders)) {}
// Defined here because the maps delete SortedHashes and HeadwordIndex, which are complete types
// only in this file.
WordLists::~WordLists() = default;

// Each language's data loads once, outside the lock that finds it: a check of one
// language never waits for another's files, and a caller waits only for the load of
// what it asks about.
template <class Loaded, class Load>
const Loaded& WordLists::once(std::map<QString, std::shared_ptr<Slot<Loaded>>>& table, const QString& key,
                              Load load) {
  std::shared_ptr<Slot<Loaded>> slot;
  {
    std::lock_guard lock(mutex_);
    auto& s = table[key];
    if (!s) s = std::make_shared<Slot<Loaded>>();
    slot = s;
  }
  std::call_once(slot->once, [&] { slot->value = load(); });
  return slot->value;
}

const WordLists::SortedHashes* WordLists::words(const QString& code) {
  return once(words_, code, [&] { return loadWords(code); }).get();
}

std::unique_ptr<WordLists::SortedHashes> WordLists::loadWords(const QString& code) const {
  auto set = std::make_unique<SortedHashes>();
  QStringList files;
  QString missing;
  if (code == u"en") {
    for (int size : kEnglishSizes)
      for (const char* name : {"english-words", "american-words", "british-words", "english-upper", "american-upper",
                               "british-upper"})
        files.append(QStringLiteral("%1/scowl/%2.%3").arg(folders_.dict, QString::fromLatin1(name)).arg(size));
    files.removeIf([](const QString& f) { return !QFile::exists(f); });
    if (files.isEmpty()) missing = folders_.dict + QStringLiteral("/scowl");
  } else if (const QString name = wordListName(code); !name.isEmpty()) {
    files.append(folders_.dict + u'/' + name);
    if (!QFile::exists(files.first())) missing = files.takeFirst();
  }
  if (!missing.isEmpty()) logLine(QStringLiteral("[WordLists] Word list for %1 is unavailable (%2)").arg(code, missing));

  const QByteArray description = CacheFile::describeFiles(files);
  QString cacheFile;
  if (!folders_.cache.isEmpty() && !files.isEmpty()) {
    // The lists' paths in the name keep apart the same language installed in different places.
    const QByteArray where = QCryptographicHash::hash(QFile::encodeName(files.join(u'\n')), QCryptographicHash::Sha1);
    cacheFile = QStringLiteral("%1/words-%2-%3.hashes").arg(folders_.cache, code, QString::fromLatin1(where.toHex().left(12)));
    if (set->open(cacheFile, description)) return set;
  }
  for (const QString& path : files) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    // English lists are graded by the number that ends their name; others have one grade.
    const int size = code == u"en" ? QFileInfo(path).suffix().toInt() : 1;
    const QByteArray all = f.readAll();
    for (QByteArray line : all.split('\n')) {
      line = line.trimmed();
      if (!line.isEmpty()) set->add(line, size);
    }
  }
  set->seal();
  if (!cacheFile.isEmpty() && !set->empty()) {
    QString error;
    if (CacheFile::write(cacheFile, set->serialized(description), &error)) {
      if (!set->open(cacheFile, description)) error = QStringLiteral("cannot read it back");
    }
    if (!error.isEmpty())
      logLine(QStringLiteral("[WordLists] Could not keep the %1 word list at %2: %3; kept in memory")
                  .arg(code, cacheFile, error));
  }
  return set;
}

const std::vector<std::unique_ptr<WordLists::HeadwordIndex>>& WordLists::indexes(const QString& from,
                                                                                 const QString& to) {
  return once(indexes_, from + u'>' + to, [&] {
    std::vector<std::unique_ptr<HeadwordIndex>> found;
    for (const QString& name : dictionaryNames(from, to))
      if (auto index = HeadwordIndex::open(folders_.dictd + u'/' + name + QStringLiteral(".index")))
        found.push_back(std::move(index));
    return found;
  });
}

int WordLists::englishSize(const QString& word) {
  const SortedHashes* set = words(QStringLiteral("en"));
  if (word.isEmpty()) return 0;
  if (const int size = set->size(word)) return size;
  const QString lower = word.toLower();
  return lower != word ? set->size(lower) : 0;
}

bool WordLists::listed(const QString& word, const QString& code) {
  const SortedHashes* set = words(code);
  if (word.isEmpty()) return false;
  if (set->size(word)) return true;
  const QString lower = word.toLower();
  if (lower != word) return set->size(lower) != 0;
  return capitalisesNouns(code) && set->size(capitalised(word)) != 0;
}

bool WordLists::isHeadword(const QString& text, const QString& from, const QString& to) {
  const QByteArray key = text.toLower().toUtf8();
  if (key.isEmpty()) return false;
  for (const auto& index : indexes(from, to))
    if (index->contains(key)) return true;
  return false;
}

void WordLists::preload(const QString& code) {
  words(code);
  if (code != u"en") {
    indexes(code, QStringLiteral("en"));
    indexes(QStringLiteral("en"), code);
  }
}

bool capitalisesNouns(const QString& code) { return code == u"de"; }

WordLists& sharedWordLists() {
  static WordLists lists(WordListFolders{
      .cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Glossmere")});
  return lists;
}

}  // namespace gm
