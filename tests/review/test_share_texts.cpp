/*
 * Checks how a review card becomes share wording. A language code is taken from the card or
 * detected from its text, turned into a display name, and then used in the sentence, the four
 * image texts and the payload. Tests that must control detection pass a fake recogniser through a
 * factory; its fixed answer and its log tell the script rules apart from the recogniser fallback.
 * One test leaves the factory out and runs the default recogniser.
 */
#include <gtest/gtest.h>

#include "FakeLanguage.h"
#include "review/ShareTexts.h"

using namespace gm;

namespace {

// A recogniser factory that answers `dominant` and records each use.
struct Recognizers {
  // Held by shared pointer because the code under test owns and destroys the recogniser; the log
  // must outlive it so that a test can read the counts afterwards.
  std::shared_ptr<test::FakeLanguageRecognizer::Log> log = std::make_shared<test::FakeLanguageRecognizer::Log>();
  std::optional<QString> dominant;
  // The returned function captures `this`, so the struct must outlive it. `dominant` is read when
  // a recogniser is made, not when the factory is built.
  LanguageRecognizerFactory factory() {
    return [this]() -> std::unique_ptr<LanguageRecognizer> {
      auto r = std::make_unique<test::FakeLanguageRecognizer>(QMap<QString, double>{}, log);
      r->setDominant(dominant);
      return r;
    };
  }
};

// Fields not set here, such as the status, keep their defaults. A null language or direction
// stands for a card that lacks that detail.
ReviewCard card(QString source, QString translation, std::optional<QString> language,
                std::optional<DetectedDirection> direction) {
  ReviewCard c;
  c.id = QUuid::createUuid();
  c.sourceText = std::move(source);
  c.translation = std::move(translation);
  c.targetLanguage = std::move(language);
  c.direction = direction;
  return c;
}

// The order matters: the list is compared for equality with the constraints the recogniser
// received, and QStringList equality depends on position.
const QStringList kNine{"zh-Hans", "fr", "de", "it", "ja", "ko", "pt", "ru", "es"};

}  // namespace

// The whole URL must equal scheme plus host, so a port, user name or trailing slash would fail
// too. The address check requires the same object from each call.
TEST(ShareTexts, WebsiteIsAnHttpsHostOnly) {
  const QUrl& url = shareWebsiteURL();
  EXPECT_TRUE(url.isValid());
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_FALSE(url.host().isEmpty());
  EXPECT_TRUE(url.path().isEmpty()) << url.path().toStdString();
  EXPECT_FALSE(url.hasQuery());
  EXPECT_FALSE(url.hasFragment());
  EXPECT_EQ(url.toString(), "https://" + url.host());
  EXPECT_EQ(&url, &shareWebsiteURL());
}

TEST(ShareTexts, LanguageNames) {
  // Codes match exactly, with no trimming or case folding. Whatever is not matched is upper-cased
  // as it stands, so "nl" gives "NL" and " de " gives " DE " with its spaces kept. Callers must
  // trim first.
  const std::pair<QString, QString> cases[] = {
      {"zh-Hans", "Chinese"}, {"fr", "French"},   {"de", "German"},     {"it", "Italian"},
      {"ja", "Japanese"},     {"ko", "Korean"},   {"pt", "Portuguese"}, {"ru", "Russian"},
      {"es", "Spanish"},      {"nl", "NL"},       {"zh-hans", "ZH-HANS"}, {"FR", "FR"},
      {" de ", " DE "},       {"", ""},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(languageDisplayName(code), name) << code.toStdString();
}

TEST(ShareTexts, DetectionByScriptNeedsNoRecognizer) {
  // Length is judged after trimming and in user-perceived characters, and fewer than two give no
  // answer. The script tests then run in the order Cyrillic, kana, Hangul syllables, so "ねこ 고양이"
  // is "ja" although it also holds Korean.
  const std::pair<QString, std::optional<QString>> cases[] = {
      {"кошка", "ru"},
      {"  Привет\n", "ru"},
      {"ѐѣ", "ru"},                 // Cyrillic Supplement and historic letters
      {"ねこ", "ja"},
      {"カタカナ", "ja"},
      {"猫ちゃん", "ja"},            // kana beside Han
      {"고양이", "ko"},
      {"Привет ねこ 고양이", "ru"},  // the first script test wins
      {"ねこ 고양이", "ja"},
      {"a", std::nullopt},
      {" \tx\n ", std::nullopt},    // one character once trimmed
      {"e\u0301", std::nullopt},     // one user-perceived character
      {"", std::nullopt},
      {"ж", std::nullopt},           // too short even for the script test
  };
  for (const auto& [text, expected] : cases) {
    Recognizers r;
    // No case expects "fr", so text that slipped through to the recogniser would show up in the
    // result as well as in the count.
    r.dominant = "fr";
    EXPECT_EQ(detectLanguageCode(text, r.factory()), expected) << text.toStdString();
    // Text that is too short must also be turned away before the factory is called, not only text
    // settled by its script.
    EXPECT_EQ(r.log->created, 0) << text.toStdString();
  }
}

TEST(ShareTexts, OtherTextGoesToTheRecognizerLimitedToTheNine) {
  const std::tuple<QString, std::optional<QString>, std::optional<QString>> cases[] = {
      {"猫咪", "zh-Hans", "zh-Hans"},
      {"猫咪", "ja", "ja"},
      {"bonjour", "fr", "fr"},
      {"hello", "en", std::nullopt},   // an answer outside the nine
      {"hello", std::nullopt, std::nullopt},
      {"ㅋㅋ", "ko", "ko"},              // Hangul letters that are not syllables
  };
  for (const auto& [text, dominant, expected] : cases) {
    Recognizers r;
    r.dominant = dominant;
    // The padding is added here so that the log can prove the recogniser receives trimmed text.
    EXPECT_EQ(detectLanguageCode("  " + text + "\n", r.factory()), expected) << text.toStdString();
    EXPECT_EQ(r.log->created, 1);
    EXPECT_EQ(r.log->constraints, kNine);
    EXPECT_EQ(r.log->text, text) << "the trimmed text";
  }
}

TEST(ShareTexts, InstalledRecognizerAnswersWithOneOfTheNine) {
  // With no factory argument the default one is used. French has a firm expected answer; for the
  // Han sample only membership of the nine is required.
  EXPECT_EQ(detectLanguageCode("Où est la gare, s’il vous plaît ?"), "fr");
  const std::optional<QString> han = detectLanguageCode("我们一起学习中文");
  ASSERT_TRUE(han.has_value());
  EXPECT_TRUE(kNine.contains(*han)) << han->toStdString();
}

TEST(ShareTexts, LanguageCodeOfACard) {
  using D = DetectedDirection;
  // card, recogniser answer, expected code, text given to the recogniser (none: not asked)
  const std::tuple<ReviewCard, std::optional<QString>, std::optional<QString>, std::optional<QString>> cases[] = {
      {card("hello", "bonjour", "fr", D::EnglishToTarget), "de", "fr", std::nullopt},
      {card("hello", "hallo", "  de\n", D::EnglishToTarget), "fr", "de", std::nullopt},
      {card("hello", "hallo", "nl", std::nullopt), "fr", "nl", std::nullopt},
      {card("bonjour", "hello", " \t", D::TargetToEnglish), "fr", "fr", "bonjour"},
      {card("hello", "hola", std::nullopt, D::EnglishToTarget), "es", "es", "hola"},
      {card("hello", "ciao", std::nullopt, std::nullopt), "it", "it", "ciao"},
      {card("hello", "x", std::nullopt, std::nullopt), "it", std::nullopt, std::nullopt},
  };
  // A stored code wins once trimmed and is not limited to the nine, as "nl" shows. A blank or
  // absent one leads to detection on the non-English side: the source for TargetToEnglish,
  // otherwise the translation. So "bonjour" to "hello" asks about "bonjour", while the translation
  // "x" is too short to ask about.
  for (const auto& [c, dominant, expected, asked] : cases) {
    Recognizers r;
    // Where the card has a stored code, this answer differs from it, so a result taken from the
    // wrong place cannot pass unnoticed.
    r.dominant = dominant;
    EXPECT_EQ(shareLanguageCode(c, r.factory()), expected) << c.sourceText.toStdString();
    EXPECT_EQ(r.log->created, asked ? 1 : 0) << c.sourceText.toStdString();
    if (asked) EXPECT_EQ(r.log->text, *asked);
  }
}

TEST(ShareTexts, CardTextsAndPayload) {
  using D = DetectedDirection;
  const QString site = shareWebsiteURL().toString();
  const QString footer = "Learn a language as you use your computer · " + shareWebsiteURL().host();
  // card, recogniser answer, first line of the text, eyebrow
  const std::tuple<ReviewCard, std::optional<QString>, QString, QString> cases[] = {
      {card("hello", "bonjour", "fr", D::EnglishToTarget), std::nullopt,
       "Did you know “hello” in French is “bonjour”?", "FRENCH · GLOSSMERE"},
      {card("chat", "cat", "fr", D::TargetToEnglish), "fr", "Did you know “chat” in English is “cat”?",
       "ENGLISH · GLOSSMERE"},
      {card("Katze", "cat", std::nullopt, D::TargetToEnglish), std::nullopt,
       "Did you know “Katze” in English is “cat”?", "ENGLISH · GLOSSMERE"},
      {card("one", "一", std::nullopt, std::nullopt), "zh-Hans", "Did you know “one” translates to “一”?",
       "TRANSLATION · GLOSSMERE"},
      {card("hello", "hallo", " de ", D::EnglishToTarget), std::nullopt,
       "Did you know “hello” in German is “hallo”?", "GERMAN · GLOSSMERE"},
      {card("hello", "hallo", "nl", D::EnglishToTarget), std::nullopt, "Did you know “hello” in NL is “hallo”?",
       "NL · GLOSSMERE"},
      {card("cat", "кошка", std::nullopt, D::EnglishToTarget), std::nullopt,
       "Did you know “cat” in Russian is “кошка”?", "RUSSIAN · GLOSSMERE"},
      {card("cat", "gato", std::nullopt, std::nullopt), std::nullopt, "Did you know “cat” translates to “gato”?",
       "TRANSLATION · GLOSSMERE"},
      // Placeholders in the payload strings stay as they are.
      {card("100%1", "%2 %3", "es", D::EnglishToTarget), std::nullopt,
       "Did you know “100%1” in Spanish is “%2 %3”?", "SPANISH · GLOSSMERE"},
  };
  // The direction picks the wording. TargetToEnglish names English whatever the stored code,
  // EnglishToTarget names the card's language, and no direction gives "translates to" even when a
  // recogniser could name one.
  for (const auto& [c, dominant, first, eyebrow] : cases) {
    Recognizers r;
    r.dominant = dominant;
    const QString text = shareText(c, r.factory());
    // The texts must go in with one substitution pass. Chained QString::arg calls would find the
    // "%1" inside "100%1" and replace it with the next argument.
    EXPECT_EQ(text, first + "\nLearn with me as you use your computer with Glossmere.\n" + site);
    const ShareCardTexts card = cardShareCardTexts(c, r.factory());
    EXPECT_EQ(card, (ShareCardTexts{eyebrow, c.sourceText, c.translation, footer}));
    const GlossmereSharePayload payload = cardSharePayload(c, r.factory());
    EXPECT_EQ(payload.text, text);
    // QImage equality compares the pixels, so the payload's picture must come from the same texts
    // at the same scale as the one drawn here.
    EXPECT_EQ(payload.image, makeShareCardImage(card));
  }
}
