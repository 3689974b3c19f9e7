/*
 * Checks when a text counts as containing a Han ideograph and what reading hint it gets for a
 * language code. The table tests pass their rows through containsHanIdeograph or readingHint and
 * print the text of a row that differs. The tests that expect readings of Chinese words skip
 * themselves when Cedict::shared() yields nothing, while the katakana test has no such guard.
 */
#include <gtest/gtest.h>

#include "lookup/ReadingAid.h"
#include "platform/language/Cedict.h"

using namespace gm;

namespace {
QString u8(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TEST(ReadingAid, HanIdeographRanges) {
  struct Case {
    QString text;
    bool han;
  } cases[] = {
      {u8("银行"), true},
      {u8("abc 中"), true},
      {u8("\u3400"), true},
      {u8("\u4DBF"), true},
      {QString::fromUcs4(U"\U00020000"), true},
      {QString::fromUcs4(U"\U0002FA1F"), true},
      {QString::fromUcs4(U"\U0002FA20"), false},
      {u8("ひらがなカタカナー"), false},
      {u8("\u33FF\u4DC0"), false},  // just outside the ranges
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(containsHanIdeograph(c.text), c.han) << c.text.toStdString();
}

TEST(ReadingAid, ReadingsWithTheInstalledData) {
  // The skip leaves the whole table unrun, so without the dictionary the Japanese rows and the
  // rows expecting no hint are not checked here either.
  if (!Cedict::shared()) GTEST_SKIP() << "CC-CEDICT is not installed";
  struct Case {
    QString text;
    const char* code;
    // nullopt means no hint: here for the codes ru, zh-Hant and zh even with Han text, and for
    // kana, Latin or empty text under a supported code.
    std::optional<QString> reading;
  } cases[] = {
      {u8("银行"), "zh-Hans", u8("yín háng")},  // the word's reading, not xíng
      {u8("我今天去银行"), "zh-Hans", u8("wǒ jīn tiān qù yín háng")},
      {u8("绿色"), "zh-Hans", u8("lǜ sè")},
      {u8("勉強"), "ja", u8("べんきょう")},
      {u8("今日は銀行に行きます"), "ja", u8("きょうはぎんこうにいきます")},
      {u8("日本語"), "ja", u8("にほんご")},
      {u8("銀行"), "ja", u8("ぎんこう")},
      {u8("  銀行\n"), "ja", u8("ぎんこう")},
      {u8("银行"), "ru", std::nullopt},
      {u8("银行"), "zh-Hant", std::nullopt},
      {u8("银行"), "zh", std::nullopt},
      {u8("ひらがな"), "ja", std::nullopt},
      {u8("カタカナ"), "zh-Hans", std::nullopt},
      {"", "ja", std::nullopt},
      {"bank", "zh-Hans", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(readingHint(c.text, c.code), c.reading) << c.text.toStdString() << " " << c.code;
}

TEST(ReadingAid, ExtensionIdeographTriggersAReading) {
  if (!Cedict::shared()) GTEST_SKIP() << "CC-CEDICT is not installed";
  // 𠇹 (U+201F9), simplified form of 俓.
  EXPECT_EQ(readingHint(QString::fromUcs4(U"\U000201F9"), "zh-Hans"), u8("jìng"));
  // One the dictionaries cannot read stays without a reading rather than repeating itself.
  EXPECT_EQ(readingHint(QString::fromUcs4(U"\U0002000B"), "zh-Hans"), std::nullopt);
}

TEST(ReadingAid, KatakanaLongVowelsSurviveInTheJapaneseReading) {
  // The direct call converts text made of katakana alone. readingHint gives nothing for kana-only
  // text, so the next check needs the ideograph in 新しい to get a reading.
  EXPECT_EQ(japaneseHiraganaReading(u8("コンピューター")), u8("こんぴゅーたー"));
  EXPECT_EQ(readingHint(u8("新しいコンピューター"), "ja"), u8("あたらしいこんぴゅーたー"));
  EXPECT_FALSE(japaneseHiraganaReading(""));
}
