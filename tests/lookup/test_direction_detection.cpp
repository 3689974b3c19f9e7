/*
 * Checks how the code decides that a text is already in the language being learned and not in
 * English. The DirectionDetection tests pass in a factory for a fake recogniser with fixed
 * probabilities, so only the surrounding rules decide: trimming, minimum length, excluded
 * languages and threshold. A shared log shows what the recogniser was asked and how many were
 * made. The last test passes no factory, so its results depend on the installed recogniser.
 */
#include <gtest/gtest.h>

#include "FakeLanguage.h"
#include "lookup/DirectionDetection.h"

using namespace gm;
using gm::test::FakeLanguageRecognizer;

namespace {

// The lambda copies both arguments, so the factory stays usable after this call returns, and the
// recognisers it makes share one log.
LanguageRecognizerFactory fake(QMap<QString, double> hypotheses, std::shared_ptr<FakeLanguageRecognizer::Log> log = {}) {
  return [=] { return std::make_unique<FakeLanguageRecognizer>(hypotheses, log); };
}

}  // namespace

TEST(CjkLanguageCodes, ExactlyTheThreeEastAsianCodes) {
  for (const char* code : {"zh-Hans", "ja", "ko"}) EXPECT_TRUE(cjkLanguageCodes(code)) << code;
  for (const char* code : {"zh", "zh-Hant", "JA", "ru", "", "es"}) EXPECT_FALSE(cjkLanguageCodes(code)) << code;
}

TEST(DirectionDetection, FollowsTheThresholdAndTheDominantLanguage) {
  struct Case {
    QMap<QString, double> hypotheses;
    bool expected;
  } cases[] = {
      {{{"es", 0.55}, {"en", 0.45}}, false},
      {{{"es", 0.6}, {"en", 0.4}}, true},
      {{{"es", 0.97}, {"en", 0.03}}, true},
      {{{"en", 0.9}, {"es", 0.1}}, false},
      {{{"en", 0.6}, {"es", 0.4}}, false},
      {{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(textLooksLikeTargetLanguage("casa", "es", fake(c.hypotheses)), c.expected);
}

TEST(DirectionDetection, AsksForEnglishThenTheLearningLanguageWithTheTrimmedText) {
  auto log = std::make_shared<FakeLanguageRecognizer::Log>();
  EXPECT_TRUE(textLooksLikeTargetLanguage("\n  maison \t", "fr", fake({{"fr", 0.8}, {"en", 0.2}}, log)));
  EXPECT_EQ(log->constraints, QStringList({"en", "fr"}));
  EXPECT_EQ(log->text, "maison");
}

TEST(DirectionDetection, DominantWithoutAProbabilityIsNotConfident) {
  auto factory = [] {
    auto r = std::make_unique<FakeLanguageRecognizer>(QMap<QString, double>{{"en", 0.7}}, nullptr);
    // The dominant language is set to one that has no entry in the hypotheses, so there is no
    // probability to hold against the threshold.
    r->setDominant(QString("fr"));
    return r;
  };
  EXPECT_FALSE(textLooksLikeTargetLanguage("maison", "fr", factory));
}

TEST(DirectionDetection, ShortTextsAndEastAsianLanguagesNeverAskTheRecognizer) {
  auto log = std::make_shared<FakeLanguageRecognizer::Log>();
  // With Spanish at 1.0, a false result below cannot come from a low score.
  const auto sure = fake({{"es", 1.0}}, log);
  EXPECT_FALSE(textLooksLikeTargetLanguage("la", "es", sure));
  EXPECT_FALSE(textLooksLikeTargetLanguage(" el ", "es", sure));
  EXPECT_FALSE(textLooksLikeTargetLanguage("", "es", sure));
  // Three user-perceived characters even when they take more UTF-16 units.
  EXPECT_FALSE(textLooksLikeTargetLanguage(QString::fromUtf8("e\u0301e"), "es", sure));
  for (const char* code : {"ja", "ko", "zh-Hans"}) EXPECT_FALSE(textLooksLikeTargetLanguage("日本語です", code, sure));
  EXPECT_EQ(log->created, 0);
  // Five UTF-16 units but three visible characters, so the text is long enough. This must stay
  // after the check of created, because it does ask the recogniser.
  EXPECT_TRUE(textLooksLikeTargetLanguage(QString::fromUtf8("e\u0301e\u0301e"), "es", sure));
}

// The installed recogniser, as the lookups use it.
TEST(DirectionDetectionInstalled, DecidesLabelledWords) {
  struct Case {
    const char* text;
    const char* code;
    bool expected;
  } cases[] = {
      {"house", "fr", false},
      {"the red house", "fr", false},
      {"maison", "fr", true},
      {"Haus", "de", true},
      {"Schmetterling", "de", true},
      {"casa", "es", true},
      {"mariposa", "es", true},
      {"дом", "ru", true},
      {"house", "ru", false},
      {"bicicletta", "it", true},
      {"obrigado", "pt", true},
      {"Where is the station?", "es", false},
      {"¿Dónde está la estación de tren?", "es", true},
      {"la", "es", false},
      {" el ", "es", false},
      {"日本語", "ja", false},
      {"book", "ja", false},
  };
  for (const Case& c : cases) EXPECT_EQ(textLooksLikeTargetLanguage(c.text, c.code), c.expected) << c.text << " " << c.code;
}
