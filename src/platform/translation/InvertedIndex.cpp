/*
 * Turns dictionaries that lead from headword to translations into a look-up from a translation
 * back to its headwords, ranked by evidence. Answers come from either the hash that add() fills or
 * the tables of a cache file, and file_ decides which. build() tries the file first, inverts the
 * dictionaries when that fails, then writes the result with serialized() and opens it again. Two
 * agreements hold this together: add() and sources() both lower-case the word, and serialized()
 * sorts by the same byte order that keptSources() searches by.
 */
#include "platform/translation/InvertedIndex.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/core/Log.h"
#include "platform/core/CacheFile.h"

namespace gm {
namespace {

// A word given by many headwords keeps only its best: the rest never win.
constexpr qsizetype kSourcesPerWord = 24;

constexpr char kMagic[] = "GMINVX3\n";  // 2: ties ordered by headword; 3: block sums
// Leaves out the terminating zero of the literal.
constexpr qint64 kMagicLength = 8;
constexpr qint64 kWordRecord = 16;
constexpr qint64 kSourceRecord = 24;

void appendU32(QByteArray& out, quint32 v) {
  const quint32 le = qToLittleEndian(v);
  out.append(reinterpret_cast<const char*>(&le), 4);
}

// Overwrites four bytes that must already exist in out; serialized() resizes over the tables
// before filling them.
void putU32(QByteArray& out, qint64 at, quint32 v) {
  const quint32 le = qToLittleEndian(v);
  std::memcpy(out.data() + at, &le, 4);
}

quint32 readU32(const uchar* p) { return qFromLittleEndian<quint32>(p); }
quint64 readU64(const uchar* p) { return qFromLittleEndian<quint64>(p); }

// On a failed read *v keeps its old value, so the result has to be checked first.
bool readU32(const CacheFile& file, qint64 at, quint32* v) {
  uchar le[4];
  if (!file.readInto(at, le, 4)) return false;
  *v = readU32(le);
  return true;
}

}  // namespace

// These are defaulted here because the header only declares CacheFile, and destroying a unique_ptr
// to it needs the complete type.
InvertedIndex::InvertedIndex() = default;
InvertedIndex::~InvertedIndex() = default;
InvertedIndex::InvertedIndex(InvertedIndex&&) noexcept = default;
InvertedIndex& InvertedIndex::operator=(InvertedIndex&&) noexcept = default;

InvertedIndex InvertedIndex::build(const std::vector<std::shared_ptr<DictdDictionary>>& dictionaries,
                                   const QString& cacheFile) {
  InvertedIndex index;
  QByteArray description;
  if (!cacheFile.isEmpty()) {
    QStringList files;
    for (const auto& d : dictionaries) files += d->files();
    description = CacheFile::describeFiles(files);
    // A failed open leaves index untouched and empty, so the same object can be filled below.
    if (index.open(cacheFile, description)) return index;
  }
  for (const auto& d : dictionaries) index.add(*d);
  if (cacheFile.isEmpty()) return index;

  const QByteArray bytes = index.serialized(description);
  if (bytes.isEmpty()) return index;  // too large for 32-bit offsets: kept in memory
  QString error;
  if (CacheFile::write(cacheFile, bytes, &error)) {
    // Opened into a second index, so that the one in memory is still whole if reading back fails.
    // On success the large hash is dropped with index.
    InvertedIndex kept;
    if (kept.open(cacheFile, description)) return kept;
    error = QStringLiteral("cannot read it back");
  }
  logLine(QStringLiteral("[InvertedIndex] Could not keep the inverted dictionaries at %1: %2; kept in memory")
              .arg(cacheFile, error));
  return index;
}

QByteArray InvertedIndex::serialized(const QByteArray& description) const {
  std::vector<std::pair<QByteArray, const QList<Source>*>> words;
  words.reserve(byWord_.size());
  for (auto it = byWord_.cbegin(); it != byWord_.cend(); ++it) words.emplace_back(it.key().toUtf8(), &it.value());
  // The binary search compares UTF-8 bytes. QString's own order goes by UTF-16 units and differs
  // for characters beyond U+FFFF, so the keys are converted before sorting.
  std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  qint64 sourceCount = 0;
  for (const auto& w : words) sourceCount += w.second->size();

  QByteArray out = CacheFile::header(QByteArrayView(kMagic, kMagicLength), description);
  appendU32(out, quint32(words.size()));
  const qint64 wordTable = out.size();
  const qint64 sourceTable = wordTable + qint64(words.size()) * kWordRecord;
  const qint64 text = sourceTable + sourceCount * kSourceRecord;
  // Both tables get their full size now and the text grows behind them. With the word table at
  // 100, two words and three sources, the sources start at 132 and the text at 204.
  out.resize(text);
  qint64 nextSource = sourceTable;
  qint64 w = wordTable;
  for (const auto& [key, list] : words) {
    // The size before the append is where this word's text will begin, so the offset must be taken
    // first.
    putU32(out, w, quint32(out.size()));
    putU32(out, w + 4, quint32(key.size()));
    out += key;
    putU32(out, w + 8, quint32(nextSource));
    putU32(out, w + 12, quint32(list->size()));
    w += kWordRecord;
    for (const Source& s : *list) {
      const QByteArray headword = s.headword.toUtf8();
      putU32(out, nextSource, quint32(out.size()));
      putU32(out, nextSource + 4, quint32(headword.size()));
      out += headword;
      quint64 bits;
      std::memcpy(&bits, &s.evidence, 8);
      const quint64 le = qToLittleEndian(bits);
      std::memcpy(out.data() + nextSource + 8, &le, 8);
      putU32(out, nextSource + 16, quint32(s.dictionaries));
      putU32(out, nextSource + 20, quint32(s.senses));
      nextSource += kSourceRecord;
    }
    // Offsets cast above may already have wrapped, but out only grows, so this check still catches
    // it and discards the buffer.
    if (out.size() > std::numeric_limits<quint32>::max()) return {};
  }
  CacheFile::finish(out);
  return out;
}

bool InvertedIndex::open(const QString& path, const QByteArray& description) {
  std::unique_ptr<CacheFile> file = CacheFile::open(path, QByteArrayView(kMagic, kMagicLength), description);
  if (!file) return false;
  // Anything that does not add up (short, another version, other sources) is built
  // again; the offsets in the tables are checked by each read.
  const qint64 at = file->contentOffset();
  quint32 count = 0;
  if (!readU32(*file, at, &count) || at + 4 + qint64(count) * kWordRecord > file->size()) return false;
  byWord_.clear();
  file_ = std::move(file);
  count_ = count;
  table_ = at + 4;
  return true;
}

// Both indexes count from zero. The third item of the second sense weighs 1/1.3 × 1/1.2, about
// 0.64, or about 0.26 with a register label.
double placeWeight(const DictdSense& sense, qsizetype senseIndex, qsizetype item) {
  const double senseWeight = 1.0 / (1.0 + 0.3 * static_cast<double>(senseIndex));
  const double itemWeight = sense.alphabetical ? 1.0 : 1.0 / (1.0 + 0.1 * static_cast<double>(item));
  return senseWeight * itemWeight * (sense.isRestricted(item) ? 0.4 : 1.0);
}

// Works in two steps: the best place per word and headword within this dictionary, then a merge
// into byWord_. The list is cut after each dictionary, so a headword dropped here brings no
// evidence to a later call.
void InvertedIndex::add(const DictdDictionary& dictionary) {
  struct Place {
    double evidence = 0;
    int senses = 0;
  };
  QHash<QString, QHash<QString, Place>> found;  // word → headword → its best place
  dictionary.forEachEntry([&](const QString& indexed, const DictdEntry& entry) {
    if (entry.phrase || entry.senses.isEmpty()) return;
    const QString headword = entry.headword.isEmpty() ? indexed : entry.headword;
    const double phrase = headword.contains(u' ') ? 0.5 : 1.0;
    for (qsizetype s = 0; s < entry.senses.size(); ++s) {
      const DictdSense& sense = entry.senses[s];
      for (qsizetype i = 0; i < sense.items.size(); ++i) {
        Place& p = found[sense.items[i].toLower()][headword];
        // The maximum, not a sum: a dictionary that repeats a word under one headword gains
        // nothing by it.
        p.evidence = std::max(p.evidence, phrase * placeWeight(sense, s, i));
        p.senses = std::max(p.senses, static_cast<int>(entry.senses.size()));
      }
    }
  });
  for (auto w = found.cbegin(); w != found.cend(); ++w) {
    QList<Source>& list = byWord_[w.key()];
    for (auto h = w.value().cbegin(); h != w.value().cend(); ++h) {
      auto it = std::find_if(list.begin(), list.end(), [&](const Source& s) { return s.headword == h.key(); });
      if (it == list.end()) {
        list.append({h.key(), h.value().evidence, 1, h.value().senses});
      } else {
        // Dictionaries do add up: 1.0 from one and 0.77 from another give 1.77, ahead of a
        // headword that a single dictionary lists first.
        it->evidence += h.value().evidence;
        ++it->dictionaries;
        it->senses = std::max(it->senses, h.value().senses);
      }
    }
    // Equal evidence is settled by the headword: the hash order differs from run to run, and a
    // tie settled by it would give another translation at the next start.
    std::sort(list.begin(), list.end(), [](const Source& a, const Source& b) {
      return a.evidence != b.evidence ? a.evidence > b.evidence : a.headword < b.headword;
    });
    if (list.size() > kSourcesPerWord) list.resize(kSourcesPerWord);
  }
}

QList<InvertedIndex::Source> InvertedIndex::sources(const QString& word) const {
  if (file_) return keptSources(word.toLower().toUtf8());
  return byWord_.value(word.toLower());
}

QList<InvertedIndex::Source> InvertedIndex::keptSources(const QByteArray& key) const {
  // A read that fails (the file cut short under the process) gives no sources.
  const CacheFile& file = *file_;
  // Checked before the buffer is made: a length is not trusted to be that of the file.
  const auto readText = [&file](quint32 offset, quint32 length, QByteArray& out) {
    // Summed in 64 bits, since two 32-bit numbers could wrap round and pass the check.
    if (qint64(offset) + length > file.size()) return false;
    out.resize(length);
    return file.readInto(offset, out.data(), length);
  };
  // The word, if present, lies in [lo, hi); with no words the loop is skipped and the result is
  // empty.
  quint32 lo = 0, hi = count_;
  uchar e[kWordRecord];
  QByteArray text;
  while (lo < hi) {
    const quint32 mid = lo + (hi - lo) / 2;
    if (!file.readInto(table_ + qint64(mid) * kWordRecord, e, kWordRecord)) return {};
    if (!readText(readU32(e), readU32(e + 4), text)) return {};
    const int c = QByteArrayView(text).compare(QByteArrayView(key));
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid;
    } else {
      const quint32 n = readU32(e + 12);
      // add() never keeps more than this, so a larger count means a bad record; the check also
      // bounds the buffer below to 576 bytes.
      if (n > kSourcesPerWord) return {};
      QByteArray records(qsizetype(n) * kSourceRecord, Qt::Uninitialized);
      if (!file.readInto(readU32(e + 8), records.data(), records.size())) return {};
      QList<Source> out;
      out.reserve(n);
      for (quint32 i = 0; i < n; ++i) {
        const uchar* s = reinterpret_cast<const uchar*>(records.constData()) + qint64(i) * kSourceRecord;
        QByteArray headword;
        if (!readText(readU32(s), readU32(s + 4), headword)) return {};
        const quint64 bits = readU64(s + 8);
        double evidence;
        std::memcpy(&evidence, &bits, 8);
        out.append({QString::fromUtf8(headword), evidence, int(readU32(s + 16)), int(readU32(s + 20))});
      }
      return out;
    }
  }
  return {};
}

}  // namespace gm
