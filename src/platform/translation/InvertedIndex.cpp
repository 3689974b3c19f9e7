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

constexpr char kMagic[] = "GMINVX2\n";  // 2: ties ordered by headword
constexpr qint64 kMagicLength = 8;
constexpr qint64 kWordRecord = 16;
constexpr qint64 kSourceRecord = 24;

void appendU32(QByteArray& out, quint32 v) {
  const quint32 le = qToLittleEndian(v);
  out.append(reinterpret_cast<const char*>(&le), 4);
}

void putU32(QByteArray& out, qint64 at, quint32 v) {
  const quint32 le = qToLittleEndian(v);
  std::memcpy(out.data() + at, &le, 4);
}

quint32 readU32(const uchar* p) { return qFromLittleEndian<quint32>(p); }
quint64 readU64(const uchar* p) { return qFromLittleEndian<quint64>(p); }

}  // namespace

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
    if (index.map(cacheFile, description)) return index;
  }
  for (const auto& d : dictionaries) index.add(*d);
  if (cacheFile.isEmpty()) return index;

  const QByteArray bytes = index.serialized(description);
  if (bytes.isEmpty()) return index;  // too large for 32-bit offsets: kept in memory
  QString error;
  if (CacheFile::write(cacheFile, bytes, &error)) {
    InvertedIndex mapped;
    if (mapped.map(cacheFile, description)) return mapped;
    error = QStringLiteral("cannot map it");
  }
  logLine(QStringLiteral("[InvertedIndex] Could not keep the inverted dictionaries at %1: %2; kept in memory")
              .arg(cacheFile, error));
  return index;
}

QByteArray InvertedIndex::serialized(const QByteArray& description) const {
  std::vector<std::pair<QByteArray, const QList<Source>*>> words;
  words.reserve(byWord_.size());
  for (auto it = byWord_.cbegin(); it != byWord_.cend(); ++it) words.emplace_back(it.key().toUtf8(), &it.value());
  std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  qint64 sourceCount = 0;
  for (const auto& w : words) sourceCount += w.second->size();

  QByteArray out = CacheFile::header(QByteArrayView(kMagic, kMagicLength), description);
  appendU32(out, quint32(words.size()));
  const qint64 wordTable = out.size();
  const qint64 sourceTable = wordTable + qint64(words.size()) * kWordRecord;
  const qint64 text = sourceTable + sourceCount * kSourceRecord;
  out.resize(text);
  qint64 nextSource = sourceTable;
  qint64 w = wordTable;
  for (const auto& [key, list] : words) {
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
    if (out.size() > std::numeric_limits<quint32>::max()) return {};
  }
  CacheFile::finish(out);
  return out;
}

bool InvertedIndex::map(const QString& path, const QByteArray& description) {
  std::unique_ptr<CacheFile> file = CacheFile::map(path, QByteArrayView(kMagic, kMagicLength), description);
  if (!file) return false;
  // Anything that does not add up (short, damaged, another version, other sources) is
  // built again: every offset is checked here or before it is read.
  const uchar* data = file->data();
  const qint64 length = file->size();
  qint64 at = file->contentOffset();
  if (at + 4 > length) return false;
  const qint64 count = readU32(data + at);
  at += 4;
  if (at + count * kWordRecord > length) return false;
  for (qint64 i = 0; i < count; ++i) {
    const uchar* e = data + at + i * kWordRecord;
    if (qint64(readU32(e)) + readU32(e + 4) > length ||
        qint64(readU32(e + 8)) + qint64(readU32(e + 12)) * kSourceRecord > length)
      return false;
  }
  byWord_.clear();
  file_ = std::move(file);
  data_ = data;
  length_ = length;
  count_ = quint32(count);
  table_ = data + at;
  return true;
}

double placeWeight(const DictdSense& sense, qsizetype senseIndex, qsizetype item) {
  const double senseWeight = 1.0 / (1.0 + 0.3 * static_cast<double>(senseIndex));
  const double itemWeight = sense.alphabetical ? 1.0 : 1.0 / (1.0 + 0.1 * static_cast<double>(item));
  return senseWeight * itemWeight * (sense.isRestricted(item) ? 0.4 : 1.0);
}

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
  if (data_) return mappedSources(word.toLower().toUtf8());
  return byWord_.value(word.toLower());
}

QList<InvertedIndex::Source> InvertedIndex::mappedSources(const QByteArray& key) const {
  const auto text = [&](quint32 offset, quint32 size) {
    return QByteArrayView(reinterpret_cast<const char*>(data_ + offset), size);
  };
  quint32 lo = 0, hi = count_;
  while (lo < hi) {
    const quint32 mid = lo + (hi - lo) / 2;
    const uchar* e = table_ + qint64(mid) * kWordRecord;
    const int c = text(readU32(e), readU32(e + 4)).compare(QByteArrayView(key));
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid;
    } else {
      QList<Source> out;
      const qint64 first = readU32(e + 8);
      const quint32 n = readU32(e + 12);
      out.reserve(n);
      for (quint32 i = 0; i < n; ++i) {
        const uchar* s = data_ + first + qint64(i) * kSourceRecord;
        const quint32 offset = readU32(s), size = readU32(s + 4);
        if (qint64(offset) + size > length_) return {};
        const quint64 bits = readU64(s + 8);
        double evidence;
        std::memcpy(&evidence, &bits, 8);
        out.append({QString::fromUtf8(text(offset, size)), evidence, int(readU32(s + 16)), int(readU32(s + 20))});
      }
      return out;
    }
  }
  return {};
}

}  // namespace gm
