// The Linux engine with the dictionaries and Apertium pairs the bootstrap installs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

#include "platform/translation/TranslationEngine.h"
#include "TestEnv.h"
#include "support/RunTask.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace gm {
namespace {

std::shared_ptr<TranslationSession> sessionFor(TranslationEngine& engine, const char* from, const char* to) {
  return test::runTask(engine.makeSession(LocaleLanguage(from), LocaleLanguage(to)));
}

QString translated(TranslationSession& s, const QString& text) {
  test::runTask(s.prepareTranslation());
  return test::runTask(s.translate(text));
}

QString failure(TranslationSession& s, const QString& text) {
  try {
    test::runTask(s.translate(text));
  } catch (const TranslationError& e) {
    return e.description();
  }
  return QStringLiteral("(no error)");
}

// How many of our own child processes run now (the sentence translators' programs).
int childProcessCount() {
  int n = 0;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    QFile stat("/proc/" + entry + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray s = stat.readAll();
    const QList<QByteArray> rest = s.mid(s.lastIndexOf(')') + 2).split(' ');
    if (rest.size() > 1 && rest[1].toInt() == getpid()) ++n;
  }
  return n;
}

class TranslationEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<test::ScopedHome>();  // the inverted dictionaries' cache stays out of the real one
    engine_ = makeLinuxTranslationEngine();
  }
  static void TearDownTestSuite() {
    engine_.reset();
    home_.reset();
  }
  static std::unique_ptr<test::ScopedHome> home_;
  static std::shared_ptr<TranslationEngine> engine_;
};
std::unique_ptr<test::ScopedHome> TranslationEngineTest::home_;
std::shared_ptr<TranslationEngine> TranslationEngineTest::engine_;

TEST_F(TranslationEngineTest, TranslatesWordsFromTheDictionaries) {
  struct Case {
    const char* from;
    const char* to;
    const char* word;
    const char* expected;
  };
  const Case cases[] = {
      {"en", "fr", "house", "maison"},
      {"de", "en", "Haus", "house"},
      {"ru", "en", "дом", "house"},  // through the inverted English → Russian dictionaries
      {"en", "ru", "house", "дом"},
      {"en", "es", "house", "casa"},
      {"es", "en", "casa", "house"},
      {"en", "fr", "books", "livre"},  // through the Hunspell stem "book"
      {"de", "en", "haus", "house"},   // lower-cased form
      {"ja", "en", "銀行", "bank"},
      {"ja", "en", "本", "book"},      // the entry whose first written form is the word
      {"en", "ru", "hello", "алло!"},  // "hello = hallo": the entry it points to
      {"zh", "en", "银行", "bank"},  // CC-CEDICT
      {"en", "zh", "bank", "银行"},
  };
  for (const Case& c : cases) {
    auto s = sessionFor(*engine_, c.from, c.to);
    EXPECT_EQ(translated(*s, QString::fromUtf8(c.word)), QString::fromUtf8(c.expected))
        << c.from << "→" << c.to << " " << c.word;
  }
}

TEST_F(TranslationEngineTest, TranslatesSentencesThroughApertium) {
  auto enEs = sessionFor(*engine_, "en", "es");
  EXPECT_EQ(translated(*enEs, "The house is red."), "La casa es roja.");
  auto esEn = sessionFor(*engine_, "es", "en");
  EXPECT_EQ(translated(*esEn, "La casa es roja."), "The house is red.");
  // Reserved characters of Apertium's stream format pass through as text.
  EXPECT_EQ(translated(*enEs, "The house [is] red."), "La casa [es] rojo.");
  // A second sentence reuses the running pipeline.
  EXPECT_FALSE(translated(*enEs, "The cat sleeps.").isEmpty());
}

TEST_F(TranslationEngineTest, ChainsThroughSpanishForFrench) {
  auto enFr = sessionFor(*engine_, "en", "fr");
  EXPECT_EQ(translated(*enFr, "The house is red."), "La maison est rouge.");
}

TEST_F(TranslationEngineTest, SentenceTranslatorsStopSoonAfterUseAndTranslateAlikeOnceStartedAgain) {
  auto enFr = sessionFor(*engine_, "en", "fr");
  EXPECT_EQ(translated(*enFr, "The house is red."), "La maison est rouge.");
  EXPECT_GT(childProcessCount(), 0);
  EXPECT_TRUE(test::waitUntil([] { return childProcessCount() == 0; }));
  // Started ahead of the sentence, as before an example's pause; then used at once,
  // while their programs may still be loading.
  enFr->prepareSentences();
  EXPECT_GT(childProcessCount(), 0);
  EXPECT_EQ(translated(*enFr, "The house is red."), "La maison est rouge.");
  EXPECT_EQ(translated(*enFr, "The cat sleeps."), translated(*enFr, "The cat sleeps."));
}

TEST_F(TranslationEngineTest, GermanSentenceFailsWithAClearError) {
  auto deEn = sessionFor(*engine_, "de", "en");
  test::runTask(deEn->prepareTranslation());
  const QString error = failure(*deEn, "Das Haus ist rot.");
  EXPECT_TRUE(error.contains("Sentence translation from German to English is not available")) << error.toStdString();
}

TEST_F(TranslationEngineTest, UnknownWordFails) {
  auto enFr = sessionFor(*engine_, "en", "fr");
  test::runTask(enFr->prepareTranslation());
  const QString error = failure(*enFr, "qwzxvb");
  EXPECT_EQ(error, "“qwzxvb” is not in the English–French dictionaries.");
}

TEST_F(TranslationEngineTest, AvailabilityPerPair) {
  auto status = [&](const char* from, const char* to) {
    return test::runTask(engine_->status(LocaleLanguage(from), LocaleLanguage(to)));
  };
  EXPECT_EQ(status("en", "fr"), LanguageAvailabilityStatus::installed);
  EXPECT_EQ(status("ru", "en"), LanguageAvailabilityStatus::installed);
  EXPECT_EQ(status("en", "ko"), LanguageAvailabilityStatus::unsupported);
  EXPECT_EQ(status("fr", "de"), LanguageAvailabilityStatus::unsupported);

  // With the data gone, a pair whose packages exist can still be installed.
  QTemporaryDir empty;
  TranslationDataPaths paths;
  paths.dictdFolder = empty.path();
  auto bare = makeLinuxTranslationEngine(paths);
  EXPECT_EQ(test::runTask(bare->status(LocaleLanguage("en"), LocaleLanguage("fr"))), LanguageAvailabilityStatus::supported);
}

TEST_F(TranslationEngineTest, KoreanIsUnsupportedAndSaysSo) {
  auto enKo = sessionFor(*engine_, "en", "ko");
  QString error;
  try {
    test::runTask(enKo->prepareTranslation());
  } catch (const TranslationError& e) {
    error = e.description();
  }
  EXPECT_EQ(error, "On-device translation from English to Korean is not available: Debian has no dictionary or "
                   "translator for this pair.");
}

}  // namespace
}  // namespace gm
