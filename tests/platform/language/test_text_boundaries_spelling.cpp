#include <gtest/gtest.h>

#include "platform/language/SpellChecker.h"
#include "platform/language/TextBoundaries.h"

using namespace gm;

namespace {
QStringList pieces(const QString& text, const QList<TextRange>& ranges) {
  QStringList out;
  for (const TextRange& r : ranges) out.append(text.mid(r.start, r.length));
  return out;
}
}  // namespace

TEST(TextBoundaries, SentencesKeepAbbreviationsInside) {
  const QString text = "Mr. Smith lives in Washington D.C. now. He likes it! Does he?";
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
  for (const Case& c : cases) EXPECT_EQ(s.isCorrect(QString::fromUtf8(c.word), c.code), c.correct) << c.word << " " << c.code;
  EXPECT_FALSE(s.hasDictionary("ja"));
  EXPECT_TRUE(s.suggestions("hosue", "en").contains("house"));
  EXPECT_TRUE(s.stems("houses", "en").contains("house"));
}
