// Word lists and dictionary headwords read from small fixture folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <thread>

#include "TestEnv.h"
#include "platform/language/WordLists.h"

using namespace gm;

namespace {

struct Fixture {
  QTemporaryDir dir;
  WordListFolders folders{dir.path() + "/dict", dir.path() + "/dictd"};

  Fixture() {
    QDir(dir.path()).mkpath("dict/scowl");
    QDir(dir.path()).mkpath("dictd");
  }
  void write(const QString& relative, const QByteArray& text) const {
    QFile f(dir.path() + "/" + relative);
    f.open(QIODevice::WriteOnly);
    f.write(text);
  }
};

}  // namespace

TEST(WordLists, EnglishSizesAndCase) {
  Fixture fx;
  fx.write("dict/scowl/english-words.10", "house\nstreet\n");
  fx.write("dict/scowl/english-words.20", "tag\nhouse\n");
  fx.write("dict/scowl/british-words.10", "colour\n");
  fx.write("dict/scowl/english-upper.10", "Monday\n");
  WordLists lists(fx.folders);
  struct Case {
    const char* word;
    int size;
  } cases[] = {
      {"house", 10},  // the smallest size listing it
      {"tag", 20},     {"colour", 10},
      {"House", 10},   // a sentence starts with it
      {"HOUSE", 10},   {"Monday", 10},
      {"monday", 0},   // a capitalised entry is not a lower-case word
      {"maison", 0},   {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(lists.englishSize(c.word), c.size) << c.word;
}

TEST(WordLists, LearningLanguageListsAndGermanNouns) {
  Fixture fx;
  fx.write("dict/french", "maison\nrue\nParis\n");
  fx.write("dict/ngerman", "Haus\nHäuser\nrot\n");
  WordLists lists(fx.folders);
  struct Case {
    const char* word;
    const char* code;
    bool listed;
  } cases[] = {
      {"maison", "fr", true}, {"Maison", "fr", true},   // capitalised at a sentence start
      {"Paris", "fr", true},  {"paris", "fr", false},   // French writes no noun capitalised
      {"haus", "de", true},   {"häuser", "de", true},   // a German noun written lower-case
      {"Haus", "de", true},   {"Rot", "de", true},
      {"maison", "de", false}, {"Haus", "fr", false},
      {"casa", "es", false},  // no list for the language here
      {"casa", "ja", false},  // nor any for this language at all
  };
  for (const Case& c : cases) EXPECT_EQ(lists.listed(c.word, c.code), c.listed) << c.word << " " << c.code;
}

TEST(WordLists, HeadwordsByBinarySearchInEitherDirection) {
  Fixture fx;
  // dictd's own entries sort first; the last line has no line break.
  QByteArray fraEng = "00databaseinfo\tA\tB\nmaison\tC\tD\nrue\tE\tF\nrues\tG\tH";
  fx.write("dictd/freedict-fra-eng.index", fraEng);
  // A longer sorted index, to exercise the search at every depth.
  QByteArray engFra;
  QStringList words;
  for (int i = 0; i < 2000; ++i) words.append(QString("w%1").arg(i * 2, 5, 10, QChar('0')));
  words.append("ice cream");
  words.sort();
  for (const QString& w : words) engFra += w.toUtf8() + "\tA\tB\n";
  fx.write("dictd/freedict-eng-fra.index", engFra);
  WordLists lists(fx.folders);

  for (const char* w : {"maison", "rue", "rues", "Maison"}) EXPECT_TRUE(lists.isHeadword(w, "fr", "en")) << w;
  for (const char* w : {"mais", "maisons", "ru", "zzz", "", "00databaseinf"})
    EXPECT_FALSE(lists.isHeadword(w, "fr", "en")) << w;
  EXPECT_FALSE(lists.isHeadword("maison", "en", "fr"));
  EXPECT_TRUE(lists.isHeadword("ice cream", "en", "fr"));
  int found = 0, wrong = 0;
  for (int i = 0; i < 4000; ++i) {
    const bool listed = lists.isHeadword(QString("w%1").arg(i, 5, 10, QChar('0')), "en", "fr");
    found += listed;
    wrong += listed != (i % 2 == 0);
  }
  EXPECT_EQ(found, 2000);
  EXPECT_EQ(wrong, 0);
  // Pairs without dictionaries, and English to English.
  EXPECT_FALSE(lists.isHeadword("casa", "es", "en"));
  EXPECT_FALSE(lists.isHeadword("maison", "en", "en"));
}

TEST(WordLists, MissingFilesGiveNoEvidenceAndOneLogLine) {
  QTemporaryDir empty;
  gm::test::LogCapture log;
  WordLists lists({empty.path() + "/nothing", empty.path() + "/nothing"});
  EXPECT_EQ(lists.englishSize("house"), 0);
  EXPECT_EQ(lists.englishSize("street"), 0);
  EXPECT_FALSE(lists.listed("maison", "fr"));
  EXPECT_FALSE(lists.listed("rue", "fr"));
  EXPECT_FALSE(lists.isHeadword("maison", "fr", "en"));
  EXPECT_EQ(log.logLines().filter("Word list for en is unavailable").size(), 1);
  EXPECT_EQ(log.logLines().filter("Word list for fr is unavailable").size(), 1);
}

// With a cache folder the sorted lists are kept in a file and read from it at later starts;
// a file that no longer matches its lists, or is damaged, is made again from them.
TEST(WordLists, KeptListsAnswerAsTheListsAndFollowTheirChanges) {
  Fixture fx;
  fx.folders.cache = fx.dir.path() + "/cache";
  fx.write("dict/scowl/english-words.10", "house\n");
  fx.write("dict/scowl/english-words.20", "tag\nhouse\n");
  fx.write("dict/french", "maison\nrue\n");
  auto check = [&](const char* when, int tagSize, bool hasCafe) {
    WordLists lists(fx.folders);
    EXPECT_EQ(lists.englishSize("house"), 10) << when;
    EXPECT_EQ(lists.englishSize("Tag"), tagSize) << when;
    EXPECT_EQ(lists.englishSize("maison"), 0) << when;
    EXPECT_TRUE(lists.listed("rue", "fr")) << when;
    EXPECT_EQ(lists.listed("café", "fr"), hasCafe) << when;
    EXPECT_FALSE(lists.listed("house", "fr")) << when;
  };
  check("built", 20, false);
  const QStringList kept = QDir(fx.folders.cache).entryList({"words-*.hashes"}, QDir::Files);
  ASSERT_EQ(kept.size(), 2);
  check("from the file", 20, false);

  // A list grows (its size and time change): its file is made again.
  fx.write("dict/french", "maison\nrue\ncafé\n");
  fx.write("dict/scowl/english-words.10", "house\ntag\n");
  check("changed", 10, true);

  // Damaged files: one cut short, one with a tail that is not whole entries.
  for (const QString& name : QDir(fx.folders.cache).entryList({"words-*.hashes"}, QDir::Files)) {
    QFile f(fx.folders.cache + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    if (name.startsWith("words-en")) {
      f.resize(f.size() - 5);
    } else {
      f.seek(f.size());
      f.write("xyz");
    }
  }
  check("damaged", 10, true);
  check("remade", 10, true);
}

TEST(WordLists, AnUnwritableCacheKeepsTheListInMemory) {
  Fixture fx;
  fx.write("dict/french", "maison\nrue\n");
  fx.write("blocked", "a file where the folder should be");
  fx.folders.cache = fx.dir.path() + "/blocked/cache";
  gm::test::LogCapture log;
  WordLists lists(fx.folders);
  EXPECT_TRUE(lists.listed("maison", "fr"));
  EXPECT_FALSE(lists.listed("chat", "fr"));
  EXPECT_EQ(log.logLines().filter("Could not keep the fr word list").size(), 1);
}

// A kept list is read a block at a time: every word of a list many blocks long is
// found, from the list and from its file, and no word between them is.
TEST(WordLists, AKeptListFindsEveryWordOfEveryBlock) {
  Fixture fx;
  fx.folders.cache = fx.dir.path() + "/cache";
  QByteArray list;
  for (int i = 0; i < 6000; i += 2) list += "mot" + QByteArray::number(i) + "\n";
  fx.write("dict/french", list);
  for (const char* when : {"built", "from its file"}) {
    WordLists lists(fx.folders);
    int found = 0, wrong = 0;
    for (int i = 0; i < 6000; ++i) {
      const bool listed = lists.listed(QString("mot%1").arg(i), "fr");
      found += listed;
      wrong += listed != (i % 2 == 0);
    }
    EXPECT_EQ(found, 3000) << when;
    EXPECT_EQ(wrong, 0) << when;
  }
}

// The direction check on the main thread asks about English while a pool thread loads
// the learning language's list: it must not wait for that load. Here the French list
// is a FIFO whose reading waits until the test feeds it.
TEST(WordLists, ALookupNeverWaitsForAnotherLanguagesLoad) {
  Fixture fx;
  fx.folders.cache = fx.dir.path() + "/cache";
  fx.write("dict/scowl/english-words.10", "house\n");
  test::BlockingFifo french(fx.dir.path() + "/dict/french", "maison\nrue\n");
  ASSERT_TRUE(french.made());
  WordLists lists(fx.folders);
  std::atomic<bool> listed{false};
  std::thread loading([&] { listed = lists.listed("maison", "fr"); });
  ASSERT_TRUE(french.waitForReader());  // French is loading now, and waits
  const int size = lists.englishSize("house");
  const bool waited = french.fedByWatchdog();
  french.feed();
  loading.join();
  EXPECT_EQ(size, 10);
  EXPECT_FALSE(waited) << "the English lookup waited for French to load";
  EXPECT_TRUE(listed);
}

// What is at a kept list's path is used only when it is a whole, sound file of the
// program's own. A FIFO there would keep the loading thread waiting for ever; a link
// would have the rebuilt list replace what it points to; a changed hash would be
// believed. Each is replaced by the list made again.
TEST(WordLists, AKeptListIsReplacedWhenItIsNotASoundFileOfItsOwn) {
  Fixture fx;
  fx.folders.cache = fx.dir.path() + "/cache";
  fx.write("dict/french", "maison\nrue\n");
  fx.write("notes.txt", "my notes\n");
  auto check = [&] {
    WordLists lists(fx.folders);
    return lists.listed("maison", "fr") && lists.listed("rue", "fr") && !lists.listed("chat", "fr");
  };
  ASSERT_TRUE(check());
  const QStringList kept = QDir(fx.folders.cache).entryList({"words-fr-*.hashes"}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  const QString path = fx.folders.cache + "/" + kept.first();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();
  ASSERT_GT(good.size(), 40);
  const QString nowhere = fx.dir.path() + "/elsewhere/list";
  for (const char* kind : {"fifo", "link to a file", "dangling link", "a hash changed"}) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(QFile::remove(path));
    std::unique_ptr<test::BlockingFifo> fifo;
    if (kind == std::string("fifo")) {
      fifo = std::make_unique<test::BlockingFifo>(path, good);
    } else if (kind == std::string("a hash changed")) {
      QByteArray changed = good;
      changed[changed.size() - 10] = char(changed[changed.size() - 10] ^ 0x08);  // in the second hash
      fx.write("cache/" + kept.first(), changed);
    } else {
      ASSERT_TRUE(QFile::link(kind == std::string("dangling link") ? nowhere : fx.dir.path() + "/notes.txt", path));
    }
    EXPECT_TRUE(check());
    if (fifo) EXPECT_FALSE(fifo->fedByWatchdog()) << "the load waited on the FIFO";
    EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
    QFile again(path);
    EXPECT_TRUE(again.open(QIODevice::ReadOnly) && again.readAll() == good);
  }
  QFile notes(fx.dir.path() + "/notes.txt");
  ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
  EXPECT_EQ(notes.readAll(), "my notes\n");
  EXPECT_FALSE(QFileInfo::exists(nowhere));
}
