// Choosing one gloss among every item of every sense: each fixture holds the shape of
// a fault the installed dictionaries show, with the everyday word one that only the
// evidence (back-translation, agreement, head-word, commonness) tells apart.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtEndian>

#include "DictdFixture.h"
#include "TestEnv.h"
#include "platform/language/Cedict.h"
#include "platform/language/SpellChecker.h"
#include "platform/translation/WordCommonness.h"
#include "platform/translation/WordGlossary.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace gm {
namespace {

using Entries = QList<std::pair<QString, QString>>;

class WordGlossaryTest : public ::testing::Test {
 protected:
  std::shared_ptr<DictdDictionary> dictionary(const QString& name, const Entries& entries,
                                              DictdStyle style = DictdStyle::freedict) {
    EXPECT_TRUE(test::writeDictd(dir_.path(), name, entries));
    QString error;
    std::shared_ptr<DictdDictionary> d(DictdDictionary::open(dir_.path(), name, style, &error).release());
    EXPECT_TRUE(d) << error.toStdString();
    return d;
  }
  QString file(const QString& name, const QByteArray& text) {
    QFile f(dir_.path() + '/' + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
  }
  std::shared_ptr<const WordCommonness> englishWords(const QByteArray& lines) {
    return WordCommonness::english({file("words", lines)});
  }
  static QString translated(const WordGlossary& g, const QString& word) { return g.translate(word).value_or("(none)"); }

  QTemporaryDir dir_;
};

TEST_F(WordGlossaryTest, EveryItemOfASenseCompetesNotOnlyTheFirst) {
  // FreeDict sorts a sense's items alphabetically: "bairn, child, infant".
  WordGlossary::Sources s;
  s.sourceCode = "fr";
  s.targetCode = "en";
  s.forward = {dictionary("fra-eng", {{"enfant", "enfant /ɑ̃fɑ̃/ <n, masc>\n1. bairn, child, infant\n2. kid\n"},
                                      {"fleur", "fleur /flœʀ/ <n, fem>\nbloom, flower\n"}})};
  s.reverse = {dictionary("eng-fra", {{"bairn", "bairn /bɛən/\nenfant\n"},
                                      {"child", "child /tʃaild/\nenfant\n"},
                                      {"infant", "infant /infənt/\nbébé, nourrisson, enfant\n"},
                                      {"bloom", "bloom /bluːm/\nfloraison, épanouissement\n"},
                                      {"flower", "flower /flauər/\nfleur\n"}})};
  s.commonness = englishWords("child\ninfant\nkid\nbloom\nflower\n");
  const WordGlossary g(std::move(s));
  EXPECT_EQ(translated(g, "enfant"), "child");   // mutual and common, where "bairn" is rare
  EXPECT_EQ(translated(g, "fleur"), "flower");   // "bloom" does not lead back to "fleur"
}

TEST_F(WordGlossaryTest, AMisprintTheSpellingDictionaryRejectsLoses) {
  // freedict-eng-fra: "old" → "vieux, olda", and "olda" has an entry of its own that
  // leads back more directly than "vieux" (whose "old" is its second sense).
  WordGlossary::Sources s;
  s.sourceCode = "en";
  s.targetCode = "fr";
  s.forward = {dictionary("eng-fra", {{"old", "old /ould/\n1. vieux, olda\n2. ancien\n"}})};
  s.reverse = {dictionary("fra-eng", {{"olda", "olda /ɔlda/ <adj>\nold\n"},
                                      {"vieux", "vieux /vjø/ <adj>\n1. decayed, decrepit\n2. old\n"}})};
  std::shared_ptr<SpellChecker> spelling(makeHunspellSpellChecker(hunspellDictionaryFolders()).release());
  ASSERT_TRUE(spelling->hasDictionary("fr"));
  s.spelling = spelling;
  const WordGlossary g(std::move(s));
  EXPECT_EQ(translated(g, "old"), "vieux");
}

TEST_F(WordGlossaryTest, ALabelledBasicSenseWithExamplesBeatsATradeSense) {
  // freedict-eng-deu: the trade senses of "dog" come first; the animal is [zool.].
  WordGlossary::Sources s;
  s.sourceCode = "en";
  s.targetCode = "de";
  s.forward = {dictionary("eng-deu", {{"dog", "dog /dˈɒɡ/\nBandhaken <masc>\n         Note: Fassbinderei\n"},
                                      {"dog", "dog /dˈɒɡ/\nHund <masc> [zool.]\n"
                                              "      \"train a dog\"  - einen Hund abrichten\n"}})};
  s.opposite = {dictionary("deu-eng", {{"bandhaken", "Bandhaken /bˈanthɑːkən/ <masc>\ndog <n>\n"},
                                       {"hund", "Hund /hʊnt/ <masc>\ndog <n>\n"}})};
  const WordGlossary g(std::move(s));
  EXPECT_EQ(translated(g, "dog"), "Hund");
}

TEST_F(WordGlossaryTest, DuplicatedDictionariesDoNotLetTheFirstEntryWin) {
  // FreeDict's German dictionaries repeat Ding's entries: agreement between them is no
  // evidence for the entry that happens to come first.
  WordGlossary::Sources s;
  s.sourceCode = "en";
  s.targetCode = "de";
  s.forward = {dictionary("eng-deu", {{"house", "house /hˈaʊs/\nGeschlecht <neut>, Familie <fem>\n"},
                                      {"house", "house /hˈaʊs/\nHaus <neut>\n"}}),
               dictionary("english-german", {{"house", "house\n\n   Geschlecht {n}; Familie {f}\n"},
                                             {"house", "house\n\n   Haus {n}\n"}},
                          DictdStyle::ding)};
  s.opposite = {dictionary("deu-eng", {{"geschlecht", "Geschlecht /ɡəʃlˈɛçt/ <neut>\n1. gender <n>\n2. house <n>\n"},
                                       {"familie", "Familie /famˈiːli̯ə/ <fem>\nfamily <n>\n"},
                                       {"haus", "Haus /hˈaʊs/ <neut>\nhouse <n>\n"}})};
  const WordGlossary g(std::move(s));
  EXPECT_EQ(translated(g, "house"), "Haus");
}

TEST_F(WordGlossaryTest, InvertedDictionariesPreferTheCommonHeadword) {
  // No Russian → English dictionary: Mueller read backwards, where rare words list a
  // common Russian word first too.
  WordGlossary::Sources s;
  s.sourceCode = "ru";
  s.targetCode = "en";
  s.reverse = {dictionary("mueller", {{"limn", "limn\n   [lɪm]\n   _v.\n      1) писать\n"},
                                      {"puny", "puny\n   [ˈpju:nɪ]\n   _a.\n      1) маленький; хилый\n"},
                                      {"small", "small\n   [smɔ:l]\n   1. _a.\n      1) маленький; небольшой\n"
                                                "      2) мелкий\n      3) незначительный\n"},
                                      {"write", "write\n   [raɪt]\n   _v.\n      1) писать\n      2) выписывать\n"}},
                          DictdStyle::mueller)};
  s.commonness = englishWords("puny\nsmall\nwrite\n");
  const WordGlossary g(std::move(s));
  EXPECT_EQ(translated(g, "маленький"), "small");  // richer entry, equally common
  EXPECT_EQ(translated(g, "писать"), "write");     // "limn" is not a common word
}

TEST_F(WordGlossaryTest, CedictPrefersCommonWordsAndMainReadings) {
  const QString cedictFile = file("cedict.u8",
                                  "# CC-CEDICT\n"
                                  "噇 噇 [chuang2] /to eat (archaic)/\n"
                                  "吃 吃 [chi1] /to eat/to consume/to eat at (a cafeteria etc)/\n"
                                  "鳥 鸟 [diao3] /variant of 屌[diao3]/penis/\n"
                                  "鳥 鸟 [niao3] /bird/CL:隻|只[zhi1],群[qun2]/\n"
                                  "讀 读 [dou4] /comma/phrase marked by pause/\n"
                                  "讀 读 [du2] /to read/to study/reading of word/\n");
  const auto cedict = Cedict::load(cedictFile);
  ASSERT_TRUE(cedict);
  {
    WordGlossary::Sources s;
    s.sourceCode = "en";
    s.targetCode = "zh";
    s.cedict = cedict.get();
    s.commonness = WordCommonness::chinese(file("jieba.txt", "吃 29836 v\n鸟 5031 n\n"));
    const WordGlossary g(std::move(s));
    EXPECT_EQ(translated(g, "eat"), "吃");  // over the single-sense archaic character
  }
  {
    WordGlossary::Sources s;
    s.sourceCode = "zh";
    s.targetCode = "en";
    s.cedict = cedict.get();
    s.commonness = englishWords("bird\npenis\ncomma\nread\nstudy\n");
    const WordGlossary g(std::move(s));
    EXPECT_EQ(translated(g, "鸟"), "bird");  // a variant entry's rest is another character's meaning
    EXPECT_EQ(translated(g, "读"), "read");  // the reading with more senses, shown without "to"
  }
}

TEST(WordCommonness, GradesFromTheShippedData) {
  QTemporaryDir dir;
  QFile words(dir.path() + "/words");
  ASSERT_TRUE(words.open(QIODevice::WriteOnly));
  words.write("House\nwater\n");
  words.close();
  const auto en = WordCommonness::english({words.fileName(), dir.path() + "/missing"});
  EXPECT_EQ(en->of("house"), 1.0);
  EXPECT_EQ(en->of("to water"), 1.0);
  EXPECT_EQ(en->of("water house"), 1.0);
  EXPECT_EQ(en->of("bairn"), 0.0);
  EXPECT_EQ(en->of("water bairn"), 0.0);
  // SCOWL's graded lists, where present, grade by the smallest size holding the word.
  for (const auto& [name, text] : {std::pair{"english-words.10", "house\nwater\n"}, std::pair{"american-words.35", "bloom\n"},
                                   std::pair{"english-words.50", "limn\nhouse\n"}}) {
    QFile f(dir.path() + '/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  const auto graded = WordCommonness::english({words.fileName()}, dir.path());
  EXPECT_EQ(graded->of("House"), 1.0);
  EXPECT_GT(graded->of("bloom"), graded->of("limn"));
  EXPECT_GT(graded->of("limn"), graded->of("bairn"));
  EXPECT_EQ(graded->of("water limn"), graded->of("limn"));
  // A folder without the lists falls back on the small lists.
  EXPECT_EQ(WordCommonness::english({words.fileName()}, dir.path() + "/none")->of("water"), 1.0);
  QFile jieba(dir.path() + "/jieba");
  ASSERT_TRUE(jieba.open(QIODevice::WriteOnly));
  jieba.write("的 318825 uj\n房子 12000 n\n噇 3\nbroken line\n");
  jieba.close();
  const auto zh = WordCommonness::chinese(jieba.fileName());
  EXPECT_EQ(zh->of("的"), 1.0);
  EXPECT_GT(zh->of("房子"), zh->of("噇"));
  EXPECT_EQ(zh->of("議院"), 0.0);
  // MeCab's IPA dictionary, as installed.
  const auto ja = WordCommonness::japanese();
  EXPECT_GT(ja->of("家"), ja->of("噇"));
  EXPECT_EQ(ja->of("家を建てる"), 0.0);  // a phrase, not a word
}

// Gives stems from a table and records what it was asked: a word found as written needs no
// stems, and asking for them may load the source language's dictionary.
class RecordingStems final : public SpellChecker {
 public:
  QMap<QString, QStringList> table;
  QStringList asked;
  bool hasDictionary(const QString&) override { return true; }
  bool isCorrect(const QString&, const QString&) override { return true; }
  QStringList suggestions(const QString&, const QString&) override { return {}; }
  QStringList stems(const QString& word, const QString&) override {
    asked.append(word);
    return table.value(word);
  }
};

TEST_F(WordGlossaryTest, StemsAreAskedForOnlyWhenTheWordIsNotFoundAsWritten) {
  WordGlossary::Sources s;
  s.sourceCode = "de";
  s.targetCode = "en";
  s.forward = {dictionary("deu-eng", {{"Haus", "Haus /haʊs/\nhouse\n"}, {"gehen", "gehen\ngo, walk\n"},
                                      {"Häuser", "Häuser\nhouses\n"}})};
  auto stems = std::make_shared<RecordingStems>();
  stems->table = {{"Hauses", {"Haus"}}, {"hauses", {"haus"}}, {"ging", {"gehen"}}, {"Häuser", {"Haus"}}};
  s.stems = stems;
  const WordGlossary g(std::move(s));
  const struct {
    const char* word;
    const char* gloss;
    QStringList asked;
  } cases[] = {
      {"Haus", "house", {}},
      {"HAUS", "house", {}},           // found lower-cased
      {"Häuser", "houses", {}},        // its own entry before its stem's
      {"Hauses", "house", {"Hauses"}},
      {"ging", "go", {"ging"}},
      {"Gingen", "(none)", {"Gingen", "gingen"}},
  };
  for (const auto& c : cases) {
    stems->asked.clear();
    EXPECT_EQ(translated(g, c.word), c.gloss) << c.word;
    EXPECT_EQ(stems->asked, c.asked) << c.word;
  }
}

// The English grades kept in a table under the cache folder. The process keeps
// one table per set of lists, so each call here names another (missing) small list to
// get a table of its own, as a new start would.
class WordGradesCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write("english-words.10", "house\nwater\n");
    write("american-words.35", "bloom\nÉclair\n");
    write("english-words.50", "limn\nhouse\n");
  }
  void write(const QString& name, const QByteArray& text) {
    QFile f(dir_.filePath("scowl/" + name));
    QDir().mkpath(dir_.filePath("scowl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  std::shared_ptr<const WordCommonness> grades(const QString& cacheFile) {
    return WordCommonness::english({dir_.filePath(QStringLiteral("none-%1").arg(++calls_))}, dir_.filePath("scowl"),
                                   cacheFile);
  }
  // Grades as read from the lists themselves.
  void expectGrades(const WordCommonness& got) {
    const auto want = grades(QString());
    ASSERT_FALSE(want->isKept());
    for (const char* w : {"house", "water", "bloom", "éclair", "limn", "bairn", "to water", "water limn", "", "hous"})
      EXPECT_EQ(got.of(QString::fromUtf8(w)), want->of(QString::fromUtf8(w))) << w;
    EXPECT_EQ(got.of("House"), 1.0);
    EXPECT_GT(got.of("bloom"), got.of("limn"));
  }
  static QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QString cacheFile() const { return dir_.filePath("cache/Glossmere/english.grades"); }

  QTemporaryDir dir_;
  int calls_ = 0;
};

TEST_F(WordGradesCacheTest, AreKeptAndReadAgainWhenAListChanges) {
  const auto first = grades(cacheFile());
  EXPECT_TRUE(first->isKept());
  expectGrades(*first);
  const QByteArray written = contents(cacheFile());
  const auto again = grades(cacheFile());
  EXPECT_TRUE(again->isKept());
  expectGrades(*again);
  EXPECT_EQ(contents(cacheFile()), written);

  write("english-words.20", "bairn\n");  // a new list
  const auto added = grades(cacheFile());
  EXPECT_TRUE(added->isKept());
  EXPECT_GT(added->of("bairn"), 0.0);
  write("english-words.50", "limn\nhouse\nzebra\n");  // a changed one
  const auto changed = grades(cacheFile());
  EXPECT_GT(changed->of("zebra"), 0.0);
  expectGrades(*changed);
}

TEST_F(WordGradesCacheTest, ADamagedFileIsReadAgainFromTheLists) {
  ASSERT_TRUE(grades(cacheFile())->isKept());
  const QByteArray good = contents(cacheFile());
  const qsizetype table = 8 + 8 + 8 + 4 + qFromLittleEndian<quint32>(good.constData() + 24) + 4;
  QByteArray offsetOut = good;
  for (int i = 0; i < 4; ++i) offsetOut[table + i] = char(0xff);
  QByteArray countOut = good;
  for (int i = 0; i < 4; ++i) countOut[table - 4 + i] = char(0x7f);
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},          {"truncated", good.left(good.size() / 2)},
      {"one byte short", good.chopped(1)}, {"garbage", QByteArray(good.size(), 'x')},
      {"offset past the end", offsetOut}, {"count past the end", countOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      QFile f(cacheFile());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(c.bytes);
    }
    const auto t = grades(cacheFile());
    EXPECT_TRUE(t->isKept());
    expectGrades(*t);
    EXPECT_EQ(contents(cacheFile()), good);
  }
}

TEST_F(WordGradesCacheTest, AnUnwritableFolderKeepsThemInMemory) {
  QFile blocker(dir_.filePath("cache"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  test::LogCapture log;
  const auto t = grades(cacheFile());
  EXPECT_FALSE(t->isKept());
  expectGrades(*t);
  ASSERT_EQ(log.logLines().size(), 1);
  EXPECT_TRUE(log.logLines()[0].startsWith("[WordCommonness] Could not keep the English word grades at "))
      << log.logLines()[0].toStdString();
}

}  // namespace
}  // namespace gm
