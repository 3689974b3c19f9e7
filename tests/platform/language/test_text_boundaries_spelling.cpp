#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "TestEnv.h"
#include "platform/language/SpellChecker.h"
#include "platform/language/TextBoundaries.h"

using namespace gm;

namespace {
// Start and length count QString's UTF-16 units, as mid() expects, so the ranges can be cut out
// without conversion.
QStringList pieces(const QString& text, const QList<TextRange>& ranges) {
  QStringList out;
  for (const TextRange& r : ranges) out.append(text.mid(r.start, r.length));
  return out;
}
}  // namespace

TEST(TextBoundaries, SentencesKeepAbbreviationsInside) {
  const QString text = "Mr. Smith lives in Washington D.C. now. He likes it! Does he?";
  // The space after a sentence belongs to it, so the pieces put together give back the whole text.
  EXPECT_EQ(pieces(text, sentenceRanges(text)),
            QStringList({"Mr. Smith lives in Washington D.C. now. ", "He likes it! ", "Does he?"}));
  EXPECT_TRUE(sentenceRanges("").isEmpty());
}

TEST(TextBoundaries, WordsSkipPunctuationAndSegmentChineseAndJapanese) {
  struct Case {
    QString text;
    QStringList words;
  } cases[] = {
      {"Don't stop, 42 times!", {"Don't", "stop", "42", "times"}},
      {QString::fromUtf8("我今天去银行"), {QString::fromUtf8("我"), QString::fromUtf8("今天"), QString::fromUtf8("去"), QString::fromUtf8("银行")}},
      {QString::fromUtf8("안녕 하세요"), {QString::fromUtf8("안녕"), QString::fromUtf8("하세요")}},
  };
  // Numbers count as words, as "42" shows. The Chinese text has no spaces, so its four words have
  // to come from segmentation.
  for (const Case& c : cases) EXPECT_EQ(pieces(c.text, wordRanges(c.text)), c.words) << c.text.toStdString();
}

TEST(SpellChecker, InstalledDictionariesByLanguage) {
  SpellChecker& s = sharedSpellChecker();
  struct Case {
    const char* word;
    const char* code;
    bool correct;
  } cases[] = {
      {"house", "en", true}, {"maison", "fr", true}, {"maison", "en", false}, {"Haus", "de", true},
      {"casa", "es", true},  {"дом", "ru", true},    {"grazie", "it", true},  {"obrigado", "pt", true},
      {"hosue", "en", false}, {"house", "xx", false}, {"", "en", false},
  };
  // A language without a dictionary and an empty word both answer false, so false alone does not
  // mean a misspelling; hasDictionary() tells the cases apart.
  for (const Case& c : cases) EXPECT_EQ(s.isCorrect(QString::fromUtf8(c.word), c.code), c.correct) << c.word << " " << c.code;
  EXPECT_FALSE(s.hasDictionary("ja"));
  EXPECT_TRUE(s.suggestions("hosue", "en").contains("house"));
  EXPECT_TRUE(s.stems("houses", "en").contains("house"));
}

TEST(SpellChecker, OnlyResidentLanguagesStayLoadedWhenUnused) {
  // A period of 150 ms instead of the default keeps the waits below short.
  auto checker = makeHunspellSpellChecker(hunspellDictionaryFolders(), 150);
  checker->setResidentLanguages({"en", "fr"});
  // All four have to be loaded first; otherwise the list could match the resident pair without
  // anything having been released.
  for (auto [word, code] : {std::pair{"house", "en"}, {"maison", "fr"}, {"casa", "es"}, {"Haus", "de"}})
    EXPECT_TRUE(checker->isCorrect(word, code)) << word;
  EXPECT_TRUE(test::waitUntil([&] { return checker->loadedLanguages() == QStringList({"en", "fr"}); }))
      << checker->loadedLanguages().join(' ').toStdString();
  // Asked again, a released dictionary loads again and answers as before.
  EXPECT_TRUE(checker->stems("casas", "es").contains("casa"));
  EXPECT_TRUE(checker->loadedLanguages().contains("es"));
  // A language that stops being resident goes too; one that becomes resident stays.
  checker->setResidentLanguages({"en", "es"});
  EXPECT_TRUE(test::waitUntil([&] { return checker->loadedLanguages() == QStringList({"en", "es"}); }))
      << checker->loadedLanguages().join(' ').toStdString();
}

TEST(SpellChecker, ADictionaryInUseOnAnotherThreadIsNotReleasedUnderIt) {
  // Released 1 ms after each use while a worker keeps asking: the releases fall
  // between its calls and as they begin. (Each gap leaves the dictionary released
  // long enough for this thread to see it.)
  auto checker = makeHunspellSpellChecker(hunspellDictionaryFolders(), 1);
  checker->setResidentLanguages({"en"});
  // Shared by the two threads, hence atomic. The worker just counts, and the results are judged
  // after it has ended.
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, asked{0};
  std::thread worker([&] {
    while (!stop) {
      // One misspelling is asked for as well, so a checker that gave the same answer to everything
      // would be caught.
      if (!checker->isCorrect("casa", "es") || checker->isCorrect("cassa", "es") ||
          !checker->stems("casas", "es").contains("casa"))
        ++wrong;
      ++asked;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  int releasesSeen = 0;
  bool wasLoaded = false;
  test::waitUntil(
      [&] {
        const bool loaded = checker->loadedLanguages().contains("es");
        // A release is a change from loaded to not loaded between two looks. Seen as loaded, gone,
        // gone, loaded, gone, it counts 2, not 3.
        if (wasLoaded && !loaded) ++releasesSeen;
        wasLoaded = loaded;
        return releasesSeen >= 2 && asked >= 5;
      },
      std::chrono::milliseconds(30000));
  // Set even if the wait ran out of time, since join() would otherwise block for good.
  stop = true;
  worker.join();
  EXPECT_GE(releasesSeen, 2);
  EXPECT_EQ(wrong, 0) << "of " << asked.load();
}

// A dictionary that takes long to load (157–170 ms for pt_BR) must not hold up a
// check of another language: the direction check on the main thread asks English
// while the pool loads the learning language. Here the French word list is a FIFO
// whose reading waits until the test feeds it.
TEST(SpellChecker, ACheckNeverWaitsForAnotherLanguagesLoad) {
  QTemporaryDir dir;
  auto write = [&](const char* name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write("en_US.aff", "SET UTF-8\n");
  write("en_US.dic", "1\nhouse\n");
  write("fr_FR.aff", "SET UTF-8\n");
  test::BlockingFifo frenchWords(dir.filePath("fr_FR.dic"), "2\nmaison\nrue\n");
  ASSERT_TRUE(frenchWords.made());
  auto checker = makeHunspellSpellChecker({dir.path()});
  std::atomic<bool> french{false};
  std::thread loading([&] { french = checker->isCorrect("maison", "fr"); });
  ASSERT_TRUE(frenchWords.waitForReader());  // French is loading now, and waits
  const bool english = checker->isCorrect("house", "en") && !checker->isCorrect("maison", "en");
  const bool waited = frenchWords.fedByWatchdog();
  frenchWords.feed();
  loading.join();
  EXPECT_TRUE(english);
  EXPECT_FALSE(waited) << "the English check waited for French to load";
  EXPECT_TRUE(french);
}
