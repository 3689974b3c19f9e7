/*
 * Pins down the small rules behind a word lookup: direction labels and language tags, the stored
 * target language, speech locales, part-of-speech abbreviations, edit distance, and whether a
 * sentence contains a word. Apart from the stored language, which is read from the user defaults,
 * the results are checked as plain functions of their arguments. The sentence cases build on the
 * edit distance, so a change in how distance is counted can move both tests.
 */
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "lookup/WordLookupRules.h"
#include "platform/core/UserDefaults.h"

using namespace gm;

TEST(WordLookupRules, DirectionLabelsAndTags) {
  EXPECT_EQ(directionLabel("zh-Hans", DetectedDirection::EnglishToTarget), QString::fromUtf8("EN → ZH"));
  EXPECT_EQ(directionLabel("zh-Hans", DetectedDirection::TargetToEnglish), QString::fromUtf8("ZH → EN"));
  EXPECT_EQ(directionLabel("pt", DetectedDirection::EnglishToTarget), QString::fromUtf8("EN → PT"));
  EXPECT_EQ(directionLabel("pt", DetectedDirection::TargetToEnglish), QString::fromUtf8("PT → EN"));
  // Only the exact code gets the short tag.
  EXPECT_EQ(languageTag("zh-hans"), "ZH-HANS");
  // zh-Hant is upper-cased whole and keeps its script part, unlike zh-Hans, which shortens to ZH.
  EXPECT_EQ(languageTag("zh-Hant"), "ZH-HANT");
}

TEST(WordLookupRules, StoredLanguageFallsBackToRussian) {
  // Gives the test its own empty defaults, so a targetLanguage stored elsewhere cannot hide the
  // fallback.
  test::ScopedHome home;
  EXPECT_EQ(storedTargetLanguage(), "ru");
  UserDefaults::standard().setString("targetLanguage", "ja");
  EXPECT_EQ(storedTargetLanguage(), "ja");
}

TEST(WordLookupRules, SpeechLocalesAndPartsOfSpeech) {
  // The last pair has no region of its own: nl comes back as it went in.
  const std::pair<const char*, const char*> locales[] = {{"de", "de-DE"}, {"es", "es-ES"}, {"fr", "fr-FR"},
                                                         {"it", "it-IT"}, {"pt", "pt-BR"}, {"ru", "ru-RU"},
                                                         {"zh-Hans", "zh-CN"}, {"ja", "ja-JP"}, {"ko", "ko-KR"},
                                                         {"nl", "nl"}};
  for (const auto& [code, locale] : locales) EXPECT_EQ(speechLocale(code), locale) << code;
  EXPECT_EQ(partOfSpeechAbbreviation(LexicalClass::Noun), QString("n."));
  EXPECT_EQ(partOfSpeechAbbreviation(LexicalClass::Determiner), QString("det."));
  EXPECT_EQ(partOfSpeechAbbreviation(LexicalClass::Other), std::nullopt);
  EXPECT_EQ(partOfSpeechAbbreviation(std::nullopt), std::nullopt);
}

TEST(WordLookupRules, EditDistanceCountsCharacters) {
  EXPECT_EQ(editDistance("", "abc"), 3);
  EXPECT_EQ(editDistance("cats", ""), 4);
  EXPECT_EQ(editDistance("cat", "cats"), 1);
  // Three edits: k becomes s, e becomes i, and a g is added at the end.
  EXPECT_EQ(editDistance("kitten", "sitting"), 3);
  // A flag and a combining accent are one character each.
  EXPECT_EQ(editDistance(QString::fromUtf8("\U0001F1EB\U0001F1F7"), ""), 1);
  // One substitution, since e with its accent is a single character that differs from a plain e.
  EXPECT_EQ(editDistance(QString::fromUtf8("cafe\u0301"), "cafe"), 1);
}

TEST(WordLookupRules, SentenceContainsWord) {
  // Two pieces are refused even when one matches exactly, while three are enough. Case is ignored:
  // "Cats" against "cat" then leaves one edit, within the threshold 4 / 4 = 1.
  const struct {
    const char* sentence;
    const char* word;
    bool expected;
  } cases[] = {
      {"the cat sat", "Cats", true},
      {"I see", "see", false},                                // two pieces
      {"  I   see  ", "see", false},                          // empty pieces dropped
      {"Where is the \"house\"?", "house", true},             // punctuation trimmed
      {"The houses were red", "house", true},                 // n = 5: threshold 1
      {"Completely different words here", "zebra", false},
      {"Understanding takes patience", "understand", false},  // 3 edits; threshold 10 / 4 = 2
      {"We were understandin it", "understand", true},        // 2 edits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sentenceContainsWord(c.sentence, c.word), c.expected) << c.sentence;
  }
}
