/*
 * Turns word lists, frequency lines or tokenizer costs into one grade between 0 and 1. The three
 * factories go through cached(), so a table is filled once under a lock and afterwards shared as
 * const. The English one tries the kept file first, then the graded lists, then the plain lists;
 * KeptWordSizes writes that file and searches it on disk. What is stored is a list size, and
 * gradeOfSize turns it into a grade at lookup, so the grades can be retuned without rebuilding
 * kept files.
 */
#include "platform/translation/WordCommonness.h"

#include <QFile>
#include <QMutex>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/core/Log.h"
#include "platform/language/StringTransforms.h"
#include "platform/core/CacheFile.h"

namespace gm {
namespace {

// The tables are large and never change: one copy per file for the process.
template <class Make>
std::shared_ptr<const WordCommonness> cached(const QString& key, Make make) {
  // The lock stays held while make() runs, so two threads asking for the same key cannot both read
  // the lists. QMutex is not recursive: a make that came back to this same instantiation would
  // deadlock.
  static QMutex mutex;
  static QHash<QString, std::shared_ptr<const WordCommonness>> tables;
  QMutexLocker lock(&mutex);
  if (auto it = tables.constFind(key); it != tables.constEnd()) return it.value();
  auto table = make();
  tables.insert(key, table);
  return table;
}

// jieba's frequencies run from 1 to a few million; words near 10⁵ and above are
// everyday words, ones under 10 are names and rare compounds.
constexpr double kCommonFrequency = 1e5;
// MeCab IPA word costs run from a few thousand (particles, everyday words) past
// 10000 (rare characters and readings).
constexpr double kCommonCost = 4000, kRareCost = 12000;

// SCOWL sizes and their grades: 10 and 20 are everyday words, 35 common ones, 50 and
// beyond words a learner meets rarely.
struct SizeGrade {
  int size;
  double grade;
};
// Keep this in ascending order: english() reads the lists in this order and the first size seen
// for a word stays. Sizes must also fit the quint8 they are stored in.
constexpr SizeGrade kSizes[] = {{10, 1.0}, {20, 0.85}, {35, 0.5}, {40, 0.4}, {50, 0.25}, {55, 0.15}, {60, 0.1}};

constexpr char kSizesMagic[] = "GMWSIZE2";  // 2: block sums
constexpr qint64 kSizeRecord = 12;

// Writes over bytes that already exist, so out must reach at + 4 beforehand. memcpy is used
// because a record can start at an unaligned position, after a header of varying length.
void putU32(QByteArray& out, qint64 at, quint32 v) {
  const quint32 le = qToLittleEndian(v);
  std::memcpy(out.data() + at, &le, 4);
}

quint32 readU32(const uchar* p) { return qFromLittleEndian<quint32>(p); }

double gradeOfSize(int size) {
  for (const SizeGrade& s : kSizes)
    if (s.size == size) return s.grade;
  return 0;
}

}  // namespace

WordCommonness::WordCommonness(Kind kind) : kind_(kind) {}
WordCommonness::~WordCommonness() = default;

std::shared_ptr<const WordCommonness> WordCommonness::english(const QStringList& wordLists,
                                                              const QString& gradedFolder, const QString& cacheFile) {
  // cacheFile is not part of the key: for the same folder and lists, the first call decides
  // whether and where the sizes are kept.
  return cached(QStringLiteral("en:") + gradedFolder + u'|' + wordLists.join(u'|'), [&] {
    std::shared_ptr<WordCommonness> t(new WordCommonness(Kind::english));
    if (!gradedFolder.isEmpty()) {
      // Smallest size first: a word takes the first size that lists it.
      QStringList lists;
      // Runs parallel to lists: entry i is the size of the list at i, so both are appended to
      // together.
      QList<int> listSizes;
      for (const SizeGrade& s : kSizes) {
        for (const char* spelling : {"english", "american", "british"}) {
          const QString path = QStringLiteral("%1/%2-words.%3").arg(gradedFolder, QLatin1String(spelling)).arg(s.size);
          if (!QFile::exists(path)) continue;
          lists.append(path);
          listSizes.append(s.size);
        }
      }
      // Taken before the lists are read, so a list that changes during the reading leaves a file
      // with the older description, which a later start will not accept as current.
      const QByteArray description = CacheFile::describeFiles(lists);
      if (!lists.isEmpty() && !cacheFile.isEmpty() && (t->kept_ = KeptWordSizes::open(cacheFile, description)))
        return std::shared_ptr<const WordCommonness>(t);
      for (qsizetype i = 0; i < lists.size(); ++i) {
        QFile f(lists[i]);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const int size = listSizes[i];
        while (!f.atEnd()) {
          const QString w = QString::fromUtf8(f.readLine()).trimmed().toLower();
          // A word listed under both 10 and 35 keeps 10, and so grades 1.0 instead of 0.5.
          if (!w.isEmpty() && !t->sizes_.contains(w)) t->sizes_.insert(w, static_cast<quint8>(size));
        }
      }
      // With no word read from graded lists, control falls through to the plain lists below.
      if (!t->sizes_.isEmpty()) {
        if (!cacheFile.isEmpty()) {
          QString error;
          const QByteArray bytes = KeptWordSizes::serialized(t->sizes_, description);
          if (!bytes.isEmpty() && CacheFile::write(cacheFile, bytes, &error)) {
            // The hash is dropped only after the written file has opened. If opening fails, kept_
            // stays null and lookups go on using sizes_.
            if ((t->kept_ = KeptWordSizes::open(cacheFile, description))) {
              t->sizes_.clear();
              return std::shared_ptr<const WordCommonness>(t);
            }
            error = QStringLiteral("cannot read it back");
          }
          logLine(QStringLiteral("[WordCommonness] Could not keep the English word grades at %1: %2; kept in memory")
                      .arg(cacheFile, error));
        }
        return std::shared_ptr<const WordCommonness>(t);
      }
    }
    for (const QString& path : wordLists) {
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) continue;
      while (!f.atEnd()) {
        const QString w = QString::fromUtf8(f.readLine()).trimmed().toLower();
        if (!w.isEmpty()) t->words_.insert(w);
      }
    }
    return std::shared_ptr<const WordCommonness>(t);
  });
}

// Defined here because the header only forward-declares CacheFile, and unique_ptr needs the full
// type to delete it.
KeptWordSizes::~KeptWordSizes() = default;

QByteArray KeptWordSizes::serialized(const QHash<QString, quint8>& sizes, const QByteArray& description) {
  std::vector<std::pair<QByteArray, quint8>> words;
  words.reserve(sizes.size());
  for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) words.emplace_back(it.key().toUtf8(), it.value());
  // sizeOf() does a binary search with a bytewise comparison, so the records must be in that same
  // byte order, not in QString order.
  std::sort(words.begin(), words.end());
  QByteArray out = CacheFile::header(QByteArrayView(kSizesMagic, 8), description);
  const qint64 countAt = out.size();
  out.resize(countAt + 4 + qint64(words.size()) * kSizeRecord);
  putU32(out, countAt, quint32(words.size()));
  qint64 record = countAt + 4;
  for (const auto& [word, size] : words) {
    // Offsets count from the start of the file. With the count at 100 and two words, the records
    // fill 104 to 127, the first text starts at 128, and a one-byte word there puts the next at
    // 129.
    putU32(out, record, quint32(out.size()));
    putU32(out, record + 4, quint32(word.size()));
    putU32(out, record + 8, size);
    out += word;
    record += kSizeRecord;
    // Past this size an offset no longer fits in 32 bits. The empty result makes english() keep
    // the sizes in memory.
    if (out.size() > std::numeric_limits<quint32>::max()) return {};
  }
  CacheFile::finish(out);
  return out;
}

std::unique_ptr<KeptWordSizes> KeptWordSizes::open(const QString& path, const QByteArray& description) {
  std::unique_ptr<CacheFile> file = CacheFile::open(path, QByteArrayView(kSizesMagic, 8), description);
  if (!file) return nullptr;
  // Cut short or another layout: read again from the lists. The records' offsets are
  // checked by each read.
  const qint64 at = file->contentOffset();
  uchar le[4];
  if (!file->readInto(at, le, 4)) return nullptr;
  // Widened to 64 bits so that the multiplication by the record size cannot wrap in the check
  // below.
  const qint64 count = readU32(le);
  if (at + 4 + count * kSizeRecord > file->size()) return nullptr;
  std::unique_ptr<KeptWordSizes> kept(new KeptWordSizes);
  kept->file_ = std::move(file);
  kept->table_ = at + 4;
  kept->count_ = quint32(count);
  return kept;
}

int KeptWordSizes::sizeOf(const QString& word) const {
  const QByteArray key = word.toUtf8();
  const CacheFile& file = *file_;
  // A failed read (the file cut short under the process) grades the word as unknown.
  uchar r[kSizeRecord];
  QByteArray text;
  // The word, if present, lies in the half-open range from lo to hi; an empty table skips the loop
  // and gives 0.
  quint32 lo = 0, hi = count_;
  while (lo < hi) {
    const quint32 mid = lo + (hi - lo) / 2;
    if (!file.readInto(table_ + qint64(mid) * kSizeRecord, r, kSizeRecord)) return 0;
    const quint32 offset = readU32(r), length = readU32(r + 4);
    // Added in 64 bits, as a 32-bit sum could wrap and pass. It also bounds the resize below by
    // the file's size.
    if (qint64(offset) + length > file.size()) return 0;
    text.resize(length);
    if (!file.readInto(offset, text.data(), length)) return 0;
    const int c = QByteArrayView(text).compare(QByteArrayView(key));
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid;
    } else {
      return int(readU32(r + 8));
    }
  }
  return 0;
}

int WordCommonness::sizeOf(const QString& word) const { return kept_ ? kept_->sizeOf(word) : sizes_.value(word); }

std::shared_ptr<const WordCommonness> WordCommonness::chinese(const QString& frequencyFile) {
  return cached(QStringLiteral("zh:") + frequencyFile, [&] {
    std::shared_ptr<WordCommonness> t(new WordCommonness(Kind::chinese));
    QFile f(frequencyFile);
    if (f.open(QIODevice::ReadOnly)) {
      while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        const qsizetype a = line.indexOf(' ');
        // Skips lines with no space or with nothing before it. For "abc 120 n", a is 3 and b is 7,
        // which leaves "120"; without a third field the number runs to the line's end and
        // trimmed() removes the newline.
        if (a <= 0) continue;
        qsizetype b = line.indexOf(' ', a + 1);
        if (b < 0) b = line.size();
        bool ok = false;
        const quint32 n = line.mid(a + 1, b - a - 1).trimmed().toUInt(&ok);
        if (ok) t->frequencies_.insert(QString::fromUtf8(line.left(a)), n);
      }
    }
    return std::shared_ptr<const WordCommonness>(t);
  });
}

std::shared_ptr<const WordCommonness> WordCommonness::japanese() {
  return cached(QStringLiteral("ja"), [] { return std::shared_ptr<const WordCommonness>(new WordCommonness(Kind::japanese)); });
}

double WordCommonness::of(const QString& word) const {
  const QString w = word.trimmed();
  if (w.isEmpty()) return 0;
  switch (kind_) {
    case Kind::english: {
      QString s = w.toLower();
      // Lets an infinitive grade as its verb: "to run" is looked up as "run". A bare "to" has no
      // trailing space after trimming and stays a word.
      if (s.startsWith(u"to ")) s.remove(0, 3);
      const QStringList parts = s.split(u' ', Qt::SkipEmptyParts);
      if (hasSizes()) {
        double grade = 1;
        // Parts of sizes 10 and 60 give min(1.0, 0.1) = 0.1; one part in no list brings the whole
        // phrase to 0.
        for (const QString& p : parts) grade = std::min(grade, gradeOfSize(sizeOf(p)));
        return grade;
      }
      if (words_.isEmpty()) return 0;
      return std::all_of(parts.begin(), parts.end(), [&](const QString& p) { return words_.contains(p); }) ? 1.0 : 0.0;
    }
    case Kind::chinese: {
      const quint32 n = frequencies_.value(w);
      if (n == 0) return 0;
      // The logarithm spreads out the low frequencies: 1000 gives about 6.91 / 11.51 = 0.6, and
      // anything from 100000 up is clamped to 1.
      return std::clamp(std::log1p(static_cast<double>(n)) / std::log1p(kCommonFrequency), 0.0, 1.0);
    }
    case Kind::japanese: {
      // One word the dictionary knows; a phrase or an unknown word grades 0.
      const QList<JapaneseToken> tokens = japaneseTokens(w);
      if (tokens.size() != 1 || tokens.first().cost == 0) return 0;
      // A lower cost means a more common word: 8000 gives 4000 / 8000 = 0.5, 4000 or less gives 1,
      // and 12000 or more gives 0.
      return std::clamp((kRareCost - tokens.first().cost) / (kRareCost - kCommonCost), 0.0, 1.0);
    }
  }
  return 0;
}

}  // namespace gm
