// The inverted dictionaries kept between runs: the kept index answers exactly as the
// one built in memory, and is built again when its dictionaries changed, when the file
// is damaged, or kept in memory when it cannot be written.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <sys/stat.h>

#include "DictdFixture.h"
#include "TestEnv.h"
#include "platform/translation/InvertedIndex.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace gm {
namespace {

using Entries = QList<std::pair<QString, QString>>;
using Dictionaries = std::vector<std::shared_ptr<DictdDictionary>>;

// Two English → Russian dictionaries that agree on some words (evidence adds up), with
// several senses, a phrase headword, a label and non-ASCII and mixed-case items.
const Entries kFreedict = {
    {"house", "house /haʊs/\n1. дом; здание\n2. палата\n"},
    {"home", "home /həʊm/\n1. дом; Родина\n"},
    {"building", "building\nздание; постройка\n"},
    {"small", "small\n1. маленький; небольшой\n2. мелкий\n"},
    {"guest house", "guest house\nгостиница; дом\n"},
};
const Entries kMueller = {
    {"house", "house\n   [haʊs]\n   1. _n.\n      1) дом\n      2) здание\n      3) _разг. театр\n"},
    {"puny", "puny\n   [ˈpju:nɪ]\n   _a.\n      1) маленький; хилый\n"},
    {"small", "small\n   [smɔ:l]\n   _a.\n      1) маленький\n      2) мелкий\n"},
};
const QStringList kWords = {"дом",     "здание", "палата", "Родина", "родина",    "постройка", "маленький",
                            "мелкий",  "хилый",  "театр",  "гостиница", "небольшой", "missing", ""};

class InvertedIndexTest : public ::testing::Test {
 protected:
  std::shared_ptr<DictdDictionary> dictionary(const QString& name, const Entries& entries, DictdStyle style) {
    EXPECT_TRUE(test::writeDictd(dir_.path(), name, entries));
    QString error;
    std::shared_ptr<DictdDictionary> d(DictdDictionary::open(dir_.path(), name, style, &error).release());
    EXPECT_TRUE(d) << error.toStdString();
    return d;
  }
  Dictionaries dictionaries() {
    return {dictionary("freedict-eng-rus", kFreedict, DictdStyle::freedict),
            dictionary("mueller", kMueller, DictdStyle::mueller)};
  }
  static ino_t inode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
  }
  // Every field of every source, in order.
  static void expectSame(const InvertedIndex& got, const InvertedIndex& want) {
    for (const QString& w : kWords) {
      const QList<InvertedIndex::Source> a = got.sources(w), b = want.sources(w);
      ASSERT_EQ(a.size(), b.size()) << w.toStdString();
      for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].headword, b[i].headword) << w.toStdString();
        EXPECT_EQ(a[i].evidence, b[i].evidence) << w.toStdString();  // bit for bit: the ranking must not move
        EXPECT_EQ(a[i].dictionaries, b[i].dictionaries) << w.toStdString();
        EXPECT_EQ(a[i].senses, b[i].senses) << w.toStdString();
      }
    }
  }

  QTemporaryDir dir_;
};

TEST_F(InvertedIndexTest, TheKeptIndexAnswersAsTheOneInMemoryAndIsReusedAtTheNextStart) {
  const Dictionaries dicts = dictionaries();
  const InvertedIndex memory = InvertedIndex::build(dicts, QString());
  ASSERT_FALSE(memory.isKept());
  // The fixture means something: words shared by both dictionaries add up.
  const auto dom = memory.sources("Дом");
  ASSERT_GE(dom.size(), 2);
  EXPECT_EQ(dom[0].headword, "house");
  EXPECT_EQ(dom[0].dictionaries, 2);

  const QString file = dir_.filePath("cache/Glossmere/eng-rus.inverted");
  const InvertedIndex built = InvertedIndex::build(dicts, file);
  EXPECT_TRUE(built.isKept());
  expectSame(built, memory);
  const ino_t written = inode(file);
  ASSERT_NE(written, 0u);

  const InvertedIndex reused = InvertedIndex::build(dicts, file);
  EXPECT_TRUE(reused.isKept());
  EXPECT_EQ(inode(file), written);  // read as it was, not written again
  expectSame(reused, memory);
  EXPECT_FALSE(reused.isEmpty());
}

TEST_F(InvertedIndexTest, AChangedDictionaryIsInvertedAgain) {
  const QString file = dir_.filePath("cache/eng-rus.inverted");
  {
    const InvertedIndex first = InvertedIndex::build(dictionaries(), file);
    ASSERT_TRUE(first.isKept());
    EXPECT_TRUE(first.sources("театр").size() == 1);
  }
  // New content (another size): the new words are there, the old ones gone.
  Entries changed = kMueller;
  changed[0].second = "house\n   [haʊs]\n   1. _n.\n      1) жилище\n";
  Dictionaries dicts = {dictionary("freedict-eng-rus", kFreedict, DictdStyle::freedict),
                        dictionary("mueller", changed, DictdStyle::mueller)};
  const InvertedIndex rebuilt = InvertedIndex::build(dicts, file);
  EXPECT_TRUE(rebuilt.isKept());
  EXPECT_TRUE(rebuilt.sources("театр").isEmpty());
  ASSERT_EQ(rebuilt.sources("жилище").size(), 1);
  expectSame(rebuilt, InvertedIndex::build(dicts, QString()));

  // Same size, only the modification time moves (a reinstalled package): built again.
  const ino_t before = inode(file);
  QFile data(dir_.filePath("mueller.dict.dz"));
  ASSERT_TRUE(data.open(QIODevice::ReadWrite));
  ASSERT_TRUE(data.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  data.close();
  const InvertedIndex touched = InvertedIndex::build(dicts, file);
  EXPECT_TRUE(touched.isKept());
  EXPECT_NE(inode(file), before);
}

TEST_F(InvertedIndexTest, ADamagedCacheFileIsBuiltAgain) {
  const Dictionaries dicts = dictionaries();
  const InvertedIndex memory = InvertedIndex::build(dicts, QString());
  const QString file = dir_.filePath("eng-rus.inverted");
  QByteArray good;
  {
    ASSERT_TRUE(InvertedIndex::build(dicts, file).isKept());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    good = f.readAll();
  }
  ASSERT_GT(good.size(), 200);
  QByteArray wrongLength = good;
  wrongLength[9] = char(wrongLength[9] ^ 0x01);
  QByteArray offsetsOut = good;  // the word table's first offset points past the end
  {
    const qsizetype table = 8 + 8 + 8 + 4 + qFromLittleEndian<quint32>(good.constData() + 24) + 4;
    for (int i = 0; i < 4; ++i) offsetsOut[table + i] = char(0xff);
  }
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"header only", good.left(12)},
      {"truncated", good.left(good.size() / 2)},
      {"one byte short", good.chopped(1)},
      {"garbage", QByteArray(good.size(), 'x')},
      {"length field damaged", wrongLength},
      {"offset past the end", offsetsOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(c.bytes);
    }
    const InvertedIndex index = InvertedIndex::build(dicts, file);
    EXPECT_TRUE(index.isKept());
    expectSame(index, memory);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), good);  // the file is whole again
  }
}

TEST_F(InvertedIndexTest, AnUnwritableCacheFolderKeepsTheIndexInMemory) {
  const Dictionaries dicts = dictionaries();
  // A file where the folder should be: neither the folder nor the index can be made.
  QFile blocker(dir_.filePath("cache"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  test::LogCapture log;
  const InvertedIndex index = InvertedIndex::build(dicts, dir_.filePath("cache/Glossmere/eng-rus.inverted"));
  EXPECT_FALSE(index.isKept());
  expectSame(index, InvertedIndex::build(dicts, QString()));
  ASSERT_EQ(log.logLines().size(), 1);
  EXPECT_TRUE(log.logLines()[0].startsWith("[InvertedIndex] Could not keep the inverted dictionaries at "))
      << log.logLines()[0].toStdString();
}

}  // namespace

TEST_F(InvertedIndexTest, EqualEvidenceIsOrderedByHeadwordSoEveryStartAnswersAlike) {
  // Thirty headwords that each give the same word in the same place: thirty ties, of
  // which the 24 kept must not depend on the hash order of the process.
  Entries entries;
  QStringList headwords;
  for (int i = 0; i < 30; ++i) {
    const QString h = QStringLiteral("w%1").arg(29 - i, 2, 10, QChar('0'));
    entries.append({h, h + QStringLiteral("\nчеловек\n")});
    headwords << h;
  }
  headwords.sort();
  const InvertedIndex index =
      InvertedIndex::build({dictionary("freedict-eng-rus", entries, DictdStyle::freedict)}, QString());
  QStringList got;
  for (const InvertedIndex::Source& s : index.sources(QStringLiteral("человек"))) got << s.headword;
  EXPECT_EQ(got, headwords.mid(0, 24));
}

}  // namespace gm
