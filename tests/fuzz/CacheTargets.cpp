#include "CacheTargets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "DictdFixture.h"
#include "platform/core/CacheFile.h"
#include "platform/language/WordLists.h"
#include "platform/translation/Dictd.h"
#include "platform/translation/InvertedIndex.h"
#include "platform/translation/WordCommonness.h"

namespace gm::fuzz {
namespace {

constexpr char kMagic[] = "GMFUZZ1\n";
constexpr char kDescription[] = "fuzz sources\n";

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeRaw(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A cache file its reader made, taken apart: an input is given the same header (so the
// reader takes it for its own) and sums of its own (so the reader gets to its content).
struct Made {
  QByteArray magic, description, content;
  bool valid() const { return magic.size() == 8; }
  QByteArray with(const QByteArray& otherContent) const {
    QByteArray bytes = CacheFile::header(QByteArrayView(magic), description);
    bytes += otherContent;
    CacheFile::finish(bytes);
    return bytes;
  }
};

Made takeApart(const QByteArray& file) {
  Made m;
  if (file.size() < 28) return m;
  const qint64 end = qint64(qFromLittleEndian<quint64>(file.constData() + 16));
  const qint64 described = qFromLittleEndian<quint32>(file.constData() + 24);
  if (end > file.size() || 28 + described > end) return m;
  m.magic = file.left(8);
  m.description = file.mid(28, described);
  m.content = file.mid(28 + described, end - 28 - described);
  return m;
}

// Small data of every kind, made once; each reader's own cache file made from it.
struct Fixture {
  // A name of fixed length: offsets in the seeds count from the end of a header that names these files.
  QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/glossmere-fuzz-XXXXXX")};
  QString dictd, copy, inverted, grades, scowl, hashes;
  WordListFolders folders;
  std::vector<std::shared_ptr<DictdDictionary>> dictionaries;
  Made madeCopy, madeInverted, madeGrades, madeHashes;
  QByteArray gradesDescription;

  Fixture() {
    dictd = dir.filePath("dictd");
    scowl = dir.filePath("scowl");
    QDir().mkpath(dictd);
    QDir().mkpath(scowl);
    QDir().mkpath(dir.filePath("dict"));
    QDir().mkpath(dir.filePath("cache"));
    test::writeDictd(dictd, "eng-fra", {{"house", "house /haʊs/\n1. maison; bâtiment\n2. foyer\n"},
                                        {"home", "home\nfoyer; maison\n"},
                                        {"street", "street\nrue\n"},
                                        {"small", "small\n1. petit\n2. menu [fam.]\n"}});
    QString error;
    dictionaries.emplace_back(DictdDictionary::open(dictd, "eng-fra", DictdStyle::freedict, &error).release());
    copy = dir.filePath("cache/eng-fra.dict");
    DictzipFile::open(dictd + "/eng-fra.dict.dz", &error, copy);
    madeCopy = takeApart(contents(copy));
    inverted = dir.filePath("cache/eng-fra.inverted");
    InvertedIndex::build(dictionaries, inverted);
    madeInverted = takeApart(contents(inverted));

    writeRaw(scowl + "/english-words.10", "house\nwater\n");
    writeRaw(scowl + "/american-words.35", "bloom\nÉclair\n");
    QHash<QString, quint8> sizes{{"house", 10}, {"water", 10}, {"bloom", 35}, {"éclair", 35}};
    gradesDescription = CacheFile::describeFiles({scowl + "/english-words.10", scowl + "/american-words.35"});
    grades = dir.filePath("cache/english.grades");
    CacheFile::write(grades, KeptWordSizes::serialized(sizes, gradesDescription), &error);
    madeGrades = takeApart(contents(grades));

    writeRaw(dir.filePath("dict/french"), "maison\nrue\nfoyer\n");
    folders = {dir.filePath("dict"), dictd, dir.filePath("cache")};
    WordLists(folders).listed("maison", "fr");
    const QStringList kept = QDir(folders.cache).entryList({"words-fr-*.hashes"}, QDir::Files);
    if (!kept.isEmpty()) hashes = folders.cache + "/" + kept.first();
    madeHashes = takeApart(contents(hashes));
  }
  bool valid() const { return madeCopy.valid() && madeInverted.valid() && madeGrades.valid() && madeHashes.valid(); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

const QStringList kEnglish = {"house", "home", "street", "small", "water", "bloom", "Éclair", "zzz", ""};
const QStringList kFrench = {"maison", "foyer", "rue", "petit", "menu", "bâtiment", "Maison", "zzz", ""};

// Any bytes as a cache file: opened checked whole or lazily, it is either refused both
// ways or read whole both ways, and every read stays inside its content.
bool cacheFile(const QByteArray& bytes) {
  const QString path = fixture().dir.filePath("any.cache");
  if (!writeRaw(path, bytes)) return false;
  const auto whole = CacheFile::open(path, QByteArrayView(kMagic, 8), kDescription);
  const auto lazy = CacheFile::open(path, QByteArrayView(kMagic, 8), kDescription, CacheFile::Check::onFirstRead);
  if (whole && !lazy) return false;
  if (!lazy) return true;
  const qint64 begin = lazy->contentOffset(), end = lazy->size();
  if (begin > end || end > bytes.size()) return false;
  const auto all = lazy->read(begin, end - begin);
  if (whole) {
    if (!all || *all != bytes.mid(begin, end - begin) || lazy->damaged()) return false;
    if (whole->read(begin, end - begin) != all) return false;
  } else if (all && !lazy->damaged()) {
    return false;  // refused whole, yet every block matched
  }
  if (lazy->read(end, 1) || lazy->read(begin, end - begin + 1) || lazy->read(-1, 1)) return false;
  return true;
}

// Any content behind a decompressed dictionary's own header: the dictionary opens, and
// every entry reads (from the copy, or from the chunks once the copy is refused).
bool dictionaryCopy(const QByteArray& content) {
  Fixture& f = fixture();
  if (!f.valid() || !writeRaw(f.copy, f.madeCopy.with(content))) return false;
  QString error;
  auto data = DictzipFile::open(f.dictd + "/eng-fra.dict.dz", &error, f.copy);
  auto chunks = DictzipFile::open(f.dictd + "/eng-fra.dict.dz", &error);
  auto index = DictdIndex::open(f.dictd + "/eng-fra.index", &error);
  if (!data || !chunks || !index) return false;
  bool ok = true;
  index->forEach([&](const QByteArray&, DictdIndex::Entry e) {
    QString why;
    const auto got = data->read(e.offset, e.length, &why);
    // What a sound copy holds is the dictionary's own text.
    if (data->readsPlainCopy() && content == f.madeCopy.content && got != chunks->read(e.offset, e.length, &why))
      ok = false;
    parseDictdEntry(QString::fromUtf8(got.value_or(QByteArray())), DictdStyle::freedict);
  });
  return ok;
}

// Any content behind an inverted index's own header: every look-up answers.
bool invertedIndex(const QByteArray& content) {
  Fixture& f = fixture();
  if (!f.valid() || !writeRaw(f.inverted, f.madeInverted.with(content))) return false;
  const InvertedIndex index = InvertedIndex::build(f.dictionaries, f.inverted);
  const InvertedIndex memory = InvertedIndex::build(f.dictionaries, QString());
  for (const QString& w : kFrench) {
    const auto got = index.sources(w);
    if (content == f.madeInverted.content && got.size() != memory.sources(w).size()) return false;
  }
  return true;
}

// Any content behind the English grades' own header: every word grades.
bool wordGrades(const QByteArray& content) {
  Fixture& f = fixture();
  if (!f.valid() || !writeRaw(f.grades, f.madeGrades.with(content))) return false;
  const auto kept = KeptWordSizes::open(f.grades, f.gradesDescription);
  if (content == f.madeGrades.content && !kept) return false;
  if (!kept) return true;
  for (const QString& w : kEnglish) {
    const int size = kept->sizeOf(w.toLower());
    if (content == f.madeGrades.content && size != (w == u"house" || w == u"water" ? 10 : w == u"bloom" || w == u"Éclair" ? 35 : 0))
      return false;
  }
  return true;
}

// Any content behind a kept word list's own header: every word is looked up.
bool wordLists(const QByteArray& content) {
  Fixture& f = fixture();
  if (!f.valid() || !writeRaw(f.hashes, f.madeHashes.with(content))) return false;
  WordLists lists(f.folders);
  int listed = 0;
  for (const QString& w : kFrench) listed += lists.listed(w, "fr");
  return content != f.madeHashes.content || listed == 4;  // maison, foyer, rue, and Maison at a sentence start
}

}  // namespace

std::vector<Target> cacheTargets() {
  return {
      {"cache_file", cacheFile},
      {"dictionary_copy", dictionaryCopy},
      {"inverted_index", invertedIndex},
      {"word_grades", wordGrades},
      {"word_lists", wordLists},
  };
}

QByteArray cacheSeed(const QString& target) {
  Fixture& f = fixture();
  if (target == u"cache_file") {
    QByteArray bytes = CacheFile::header(QByteArrayView(kMagic, 8), kDescription);
    for (int i = 0; i < 9000; ++i) bytes += char(i * 31);
    CacheFile::finish(bytes);
    return bytes;
  }
  if (target == u"dictionary_copy") return f.madeCopy.content;
  if (target == u"inverted_index") return f.madeInverted.content;
  if (target == u"word_grades") return f.madeGrades.content;
  if (target == u"word_lists") return f.madeHashes.content;
  return {};
}

}  // namespace gm::fuzz
