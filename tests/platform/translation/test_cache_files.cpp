// The translation data kept under the cache folder (decompressed dictionaries, the
// inverted index, the English grades): what is found at a cache path is used only when
// it is a whole, sound file of the program's own; anything else there (a FIFO, a link,
// a changed byte) is replaced, never read, followed or believed; and a file cut short
// while in use costs answers, never the process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <unistd.h>

#include "DictdFixture.h"
#include "TestEnv.h"
#include "platform/translation/Dictd.h"
#include "platform/translation/InvertedIndex.h"
#include "platform/translation/WordCommonness.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace gm {
namespace {

const QStringList kEnglish = {"house", "small", "write", "zebra", "water", "yellow", "missing"};
const QStringList kRussian = {"дом", "здание", "маленький", "театр", "хилый", "missing"};
const QStringList kGraded = {"house", "water", "bloom", "éclair", "limn", "hous"};

// The three formats over small fixtures, each opened as a pair load opens it, with
// its answers compared to those made without a cache file.
class CacheFilesTest : public ::testing::Test {
 protected:
  struct Format {
    const char* name;
    QString path;
    // Opens the data with its cache file; the answers that differ from the sources'.
    std::function<QStringList()> wrongAnswers;
    // Where in the kept file a word's own bytes are, and how many (a changed one must not be believed).
    std::function<std::pair<qsizetype, qsizetype>(const QByteArray& file)> word;
  };

  void SetUp() override {
    QDir(dir_.path()).mkpath("dictd");
    QDir(dir_.path()).mkpath("scowl");
    QDir(dir_.path()).mkpath("cache/Glossmere");
    for (const char* f : {"freedict-eng-rus.index", "freedict-eng-rus.dict.dz"})
      ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/dictd/") + f, dir_.filePath("dictd/") + f));
    ASSERT_TRUE(test::writeDictd(dir_.filePath("dictd"), "eng-rus-a",
                                 {{"house", "house\n1. дом; здание\n2. палата\n"},
                                  {"small", "small\n1. маленький; небольшой\n"},
                                  {"theatre", "theatre\nтеатр\n"}}));
    ASSERT_TRUE(test::writeDictd(dir_.filePath("dictd"), "eng-rus-b",
                                 {{"house", "house\n1. дом\n"}, {"puny", "puny\nхилый; маленький\n"}}));
    ASSERT_TRUE(test::writeFileBytes(dir_.filePath("scowl/english-words.10"), "house\nwater\n"));
    ASSERT_TRUE(test::writeFileBytes(dir_.filePath("scowl/american-words.35"), "bloom\nÉclair\n"));
    ASSERT_TRUE(test::writeFileBytes(dir_.filePath("scowl/english-words.50"), "limn\nhouse\n"));
  }

  QString cachePath(const QString& name) const { return dir_.filePath("cache/Glossmere/" + name); }

  std::vector<Format> formats() {
    std::vector<Format> out;
    out.push_back({"decompressed dictionary", cachePath("freedict-eng-rus.dict"),
                   [this] {
                     QString error;
                     auto with = DictdDictionary::open(dir_.filePath("dictd"), "freedict-eng-rus",
                                                       DictdStyle::freedict, &error,
                                                       cachePath("freedict-eng-rus.dict"));
                     auto without = DictdDictionary::open(dir_.filePath("dictd"), "freedict-eng-rus",
                                                          DictdStyle::freedict, &error);
                     if (!with || !without) return QStringList{"cannot open: " + error};
                     QStringList wrong;
                     // Every item of every sense of every entry.
                     const auto items = [](const QList<DictdEntry>& entries) {
                       QStringList out;
                       for (const DictdEntry& e : entries)
                         for (const DictdSense& s : e.senses) out << e.headword + ':' + s.items.join(u'|');
                       return out;
                     };
                     for (const QString& w : kEnglish)
                       if (items(with->lookup(w)) != items(without->lookup(w)))
                         wrong << w + ": " + with->lookup(w).value(0).gloss();
                     return wrong;
                   },
                   [this](const QByteArray& file) {
                     // The entry's body, as the chunks give it, found in the copy.
                     QString error;
                     const auto entry = DictdIndex::open(dir_.filePath("dictd/freedict-eng-rus.index"), &error)
                                            ->find("house")
                                            .value(0);
                     const auto body = DictzipFile::open(dir_.filePath("dictd/freedict-eng-rus.dict.dz"), &error)
                                           ->read(entry.offset, entry.length, &error);
                     return std::pair{body ? file.indexOf(*body) : qsizetype(-1), qsizetype(entry.length)};
                   }});
    out.push_back({"inverted index", cachePath("eng-rus.inverted"),
                   [this] {
                     std::vector<std::shared_ptr<DictdDictionary>> dicts;
                     for (const char* name : {"eng-rus-a", "eng-rus-b"}) {
                       QString error;
                       dicts.emplace_back(DictdDictionary::open(dir_.filePath("dictd"), name, DictdStyle::freedict,
                                                                &error)
                                              .release());
                       if (!dicts.back()) return QStringList{"cannot open " + QString(name)};
                     }
                     const InvertedIndex with = InvertedIndex::build(dicts, cachePath("eng-rus.inverted"));
                     const InvertedIndex without = InvertedIndex::build(dicts, QString());
                     QStringList wrong;
                     for (const QString& w : kRussian) {
                       const auto a = with.sources(w), b = without.sources(w);
                       bool same = a.size() == b.size();
                       for (qsizetype i = 0; same && i < a.size(); ++i)
                         same = a[i].headword == b[i].headword && a[i].evidence == b[i].evidence &&
                                a[i].dictionaries == b[i].dictionaries && a[i].senses == b[i].senses;
                       if (!same) wrong << w + ": " + (a.isEmpty() ? QString() : a[0].headword);
                     }
                     return wrong;
                   },
                   [](const QByteArray& file) { return std::pair{file.indexOf("theatre"), qsizetype(7)}; }});
    out.push_back({"English grades", cachePath("english.grades"),
                   [this] {
                     // The process keeps one table per set of lists: each call names another missing list.
                     const auto grades = [this](const QString& file) {
                       return WordCommonness::english({dir_.filePath(QStringLiteral("none-%1").arg(++calls_))},
                                                      dir_.filePath("scowl"), file);
                     };
                     const auto with = grades(cachePath("english.grades"));
                     const auto without = grades(QString());
                     QStringList wrong;
                     for (const QString& w : kGraded)
                       if (with->of(w) != without->of(w)) wrong << w + ": " + QString::number(with->of(w));
                     return wrong;
                   },
                   [](const QByteArray& file) { return std::pair{file.indexOf("bloom"), qsizetype(5)}; }});
    return out;
  }

  QTemporaryDir dir_;
  int calls_ = 0;
};

// A FIFO at a cache path would keep the loading thread waiting for a writer for ever;
// a link there would have the rebuilt file replace what it points to (a user's notes),
// or create a file where a dangling one points.
TEST_F(CacheFilesTest, AFifoOrALinkAtACachePathIsReplacedNeitherReadNorFollowed) {
  const QByteArray notes = "my own notes, kept here\n";
  const QString target = dir_.filePath("notes.txt");
  const QString nowhere = dir_.filePath("elsewhere/new.txt");
  for (const Format& f : formats()) {
    SCOPED_TRACE(f.name);
    // A link to a whole cache file of its own kind is not followed either.
    ASSERT_TRUE(f.wrongAnswers().isEmpty());
    const QByteArray good = test::fileBytes(f.path);
    ASSERT_FALSE(good.isEmpty());
    ASSERT_TRUE(test::writeFileBytes(dir_.filePath("valid-elsewhere"), good));
    for (const char* kind : {"fifo", "link to a file", "link to a cache file", "dangling link"}) {
      SCOPED_TRACE(kind);
      ASSERT_TRUE(QFile::remove(f.path));
      ASSERT_TRUE(test::writeFileBytes(target, notes));
      std::unique_ptr<test::BlockingFifo> fifo;
      if (kind == std::string("fifo")) {
        fifo = std::make_unique<test::BlockingFifo>(f.path, good);
        ASSERT_TRUE(fifo->made());
      } else {
        const QString to = kind == std::string("link to a file")         ? target
                           : kind == std::string("link to a cache file") ? dir_.filePath("valid-elsewhere")
                                                                         : nowhere;
        ASSERT_TRUE(QFile::link(to, f.path));
      }
      EXPECT_EQ(f.wrongAnswers(), QStringList());
      if (fifo) EXPECT_FALSE(fifo->fedByWatchdog()) << "the load waited on the FIFO";
      const QFileInfo now(f.path);
      EXPECT_TRUE(now.isFile() && !now.isSymLink());
      EXPECT_EQ(test::fileBytes(f.path), good);
      EXPECT_EQ(test::fileBytes(target), notes);
      EXPECT_FALSE(QFileInfo::exists(nowhere));
    }
  }
}

// A kept file whose header still matches but whose content changed (a word's bytes
// overwritten, a bit flipped) answers as the sources do, and is whole again by the
// next open.
TEST_F(CacheFilesTest, AChangedByteBehindAValidHeaderIsNotBelieved) {
  for (const Format& f : formats()) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(f.wrongAnswers().isEmpty());
    const QByteArray good = test::fileBytes(f.path);
    const auto [word, length] = f.word(good);
    ASSERT_GT(word, 40);
    ASSERT_LE(word + length, good.size());
    QByteArray overwritten = good;
    overwritten.replace(word, length, QByteArray(length, 'Q'));
    QByteArray flippedInWord = good;
    flippedInWord[word + 1] = char(flippedInWord[word + 1] ^ 0x01);
    QByteArray flippedLater = good;
    const qsizetype later = good.size() * 3 / 4;
    flippedLater[later] = char(flippedLater[later] ^ 0x40);
    const struct {
      const char* name;
      QByteArray bytes;
    } cases[] = {{"the word overwritten", overwritten},
                 {"a bit of the word flipped", flippedInWord},
                 {"a bit further on flipped", flippedLater}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(test::writeFileBytes(f.path, c.bytes));
      EXPECT_EQ(f.wrongAnswers(), QStringList());
      EXPECT_EQ(f.wrongAnswers(), QStringList());  // the next open
    }
    // Sound again: the damaged blocks were found, and the file made again.
    ASSERT_TRUE(test::writeFileBytes(f.path, overwritten));
    f.wrongAnswers();
    f.wrongAnswers();
    EXPECT_EQ(test::fileBytes(f.path), good);
  }
}

// Another program cuts a kept file short while the index and the grades read it: their
// answers go (the words are not found), the process stays. (The files span many pages:
// a read past the end of a map would fault on a page wholly beyond the new end.)
TEST_F(CacheFilesTest, AFileCutShortWhileInUseCostsAnswersNotTheProcess) {
  QList<std::pair<QString, QString>> entries;
  QByteArray words;
  for (int i = 0; i < 2000; ++i) {
    const QString w = QStringLiteral("word%1").arg(i, 4, 10, QChar('0'));
    entries.append({w, w + QStringLiteral("\nслово%1\n").arg(i)});
    words += w.toUtf8() + '\n';
  }
  ASSERT_TRUE(test::writeDictd(dir_.filePath("dictd"), "eng-rus-big", entries));
  QDir(dir_.path()).mkpath("scowl-big");
  ASSERT_TRUE(test::writeFileBytes(dir_.filePath("scowl-big/english-words.20"), words));
  QString error;
  std::vector<std::shared_ptr<DictdDictionary>> dicts{std::shared_ptr<DictdDictionary>(
      DictdDictionary::open(dir_.filePath("dictd"), "eng-rus-big", DictdStyle::freedict, &error).release())};
  ASSERT_TRUE(dicts[0]) << error.toStdString();
  const QString indexFile = cachePath("big.inverted"), gradesFile = cachePath("big.grades");
  const InvertedIndex index = InvertedIndex::build(dicts, indexFile);
  const auto grades = WordCommonness::english({dir_.filePath("none-big")}, dir_.filePath("scowl-big"), gradesFile);
  ASSERT_EQ(index.sources("слово1000").value(0).headword, "word1000");
  ASSERT_EQ(grades->of("word1000"), 0.85);
  for (const QString& f : {indexFile, gradesFile}) {
    ASSERT_GT(QFileInfo(f).size(), 3 * 4096) << f.toStdString();
    ASSERT_EQ(::truncate(QFile::encodeName(f).constData(), 40), 0) << f.toStdString();
  }
  for (int i = 0; i < 2000; i += 7) {
    EXPECT_TRUE(index.sources(QStringLiteral("слово%1").arg(i)).isEmpty()) << i;
    EXPECT_EQ(grades->of(QStringLiteral("word%1").arg(i, 4, 10, QChar('0'))), 0.0) << i;
  }
}

}  // namespace
}  // namespace gm
