#include <gtest/gtest.h>

#include "TestEnv.h"
#include "platform/language/StringTransforms.h"

using namespace gm;

// ctest runs every test in a process of its own, so nothing has opened MeCab
// before this one starts.
TEST(JapaneseTokenizer, MecabIsOpenedOnlyWhenFirstNeeded) {
  const QString mecab = QStringLiteral(GLOSSMERE_MECAB_LIBRARY);
  ASSERT_FALSE(test::libraryMapped(mecab)) << "already mapped at start";
  // The Chinese reading aid has no use for it.
  prepareStringTransforms("zh-Hans");
  EXPECT_FALSE(test::libraryMapped(mecab));

  const QList<JapaneseToken> tokens = japaneseTokens(QString::fromUtf8("銀行に行きます"));
  EXPECT_TRUE(test::libraryMapped(mecab));
  ASSERT_GE(tokens.size(), 3);
  EXPECT_EQ(tokens[0].text, QString::fromUtf8("銀行"));
  EXPECT_EQ(tokens[0].transcription, QString::fromUtf8("ギンコウ"));
  EXPECT_GT(tokens[0].cost, 0);
  EXPECT_EQ(tokens[1].text, QString::fromUtf8("に"));
}

TEST(JapaneseTokenizer, AnUnopenableLibraryLeavesItUnavailableWithItsError) {
  // A file that does not exist, and a library without MeCab's functions.
  const std::pair<const char*, const char*> cases[] = {
      {"/nonexistent/libmecab.so.2", "/nonexistent/libmecab.so.2"},
      {"libm.so.6", "libm.so.6 has no symbol mecab_new2"},
  };
  for (const auto& [file, why] : cases) {
    test::LogCapture log;
    JapaneseTokenizer tokenizer{QString::fromLatin1(file)};
    EXPECT_FALSE(tokenizer.available()) << file;
    EXPECT_TRUE(tokenizer.tokens(QString::fromUtf8("銀行")).isEmpty()) << file;
    ASSERT_EQ(log.logLines().size(), 1) << file;
    EXPECT_TRUE(log.logLines()[0].startsWith("[StringTransforms] MeCab is unavailable: ")) << file;
    EXPECT_TRUE(log.logLines()[0].contains(why)) << log.logLines()[0].toStdString();
  }
}
