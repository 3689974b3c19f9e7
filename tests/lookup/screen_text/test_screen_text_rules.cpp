#include <gtest/gtest.h>

#include <QSet>
#include <cmath>
#include <limits>

#include "lookup/ScreenTextRecognizer.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/language/SpellChecker.h"

namespace gm {
namespace {

namespace STR = ScreenTextRecognizer;

// Answers fixed hypotheses and records what it was asked.
class FakeLanguageRecognizer : public LanguageRecognizer {
 public:
  QMap<QString, double> hypotheses;
  QStringList constraints;
  QStringList processed;
  void setLanguageConstraints(const QStringList& codes) override { constraints = codes; }
  void processString(const QString& text) override { processed.append(text); }
  std::optional<QString> dominantLanguage() override { return std::nullopt; }
  QMap<QString, double> languageHypotheses(int) override { return hypotheses; }
  void reset() override {}
};

class FakeSpellChecker : public SpellChecker {
 public:
  QSet<QString> correct;
  QMap<QString, QStringList> suggested;
  bool hasDictionary(const QString&) override { return true; }
  bool isCorrect(const QString& word, const QString&) override { return correct.contains(word); }
  QStringList suggestions(const QString& word, const QString&) override { return suggested.value(word); }
  QStringList stems(const QString&, const QString&) override { return {}; }
};

ScreenInfo screenOf(QRectF frame, double scale) { return ScreenInfo{frame, frame, scale}; }

TEST(ScreenTextGeometry, SnapsThePointerAndPlacesTheStrip) {
  const ScreenInfo primary = screenOf({0, 0, 1920, 1080}, 2.0);
  struct Case {
    double x, y;
    QRectF strip;
  } cases[] = {
      {1003, 500, {700, 540, 600, 72}},
      {1004, 500, {708, 540, 600, 72}},  // 125.5 rounds away from zero
      {-4, 4, {-308, 1036, 600, 72}},    // -0.5 rounds to -1; 0.5 to 1
  };
  for (const Case& c : cases) {
    const STR::CaptureGeometry g = STR::captureGeometry(c.x, c.y, {primary}, primary);
    EXPECT_EQ(g.strip, c.strip) << c.x << "," << c.y;
    EXPECT_EQ(g.pixelSize, QSize(1200, 144));
    EXPECT_EQ(g.rootRect, QRect(QPoint(int(c.strip.x() * 2), int(c.strip.y() * 2)), QSize(1200, 144)));
  }
}

TEST(ScreenTextGeometry, ScaleFallsBackToTheMainScreenThenTwo) {
  const ScreenInfo far = screenOf({5000, 5000, 100, 100}, 1.5);
  const ScreenInfo main = screenOf({0, 0, 1920, 1080}, 1.25);
  STR::CaptureGeometry g = STR::captureGeometry(1000, 500, {far}, main);
  EXPECT_EQ(g.scale, 1.25);
  EXPECT_EQ(g.pixelSize, QSize(750, 90));
  ASSERT_TRUE(g.display.has_value());  // no display intersects: the first one
  EXPECT_EQ(g.display->frame, far.frame);

  g = STR::captureGeometry(1000, 500, {}, std::nullopt);
  EXPECT_EQ(g.scale, 2.0);
  EXPECT_EQ(g.pixelSize, QSize(1200, 144));
  EXPECT_FALSE(g.display.has_value());
}

TEST(ScreenTextGeometry, DisplayIsTheFirstThatHoldsTheStrip) {
  // A second screen to the right of the primary, at scale 1.
  const ScreenInfo primary = screenOf({0, 0, 1920, 1080}, 2.0);
  const ScreenInfo right = screenOf({1920, 0, 1280, 1080}, 1.0);
  STR::CaptureGeometry g = STR::captureGeometry(2500, 500, {primary, right}, primary);
  ASSERT_TRUE(g.display.has_value());
  EXPECT_EQ(g.display->frame, right.frame);
  // Native pixels keep the screen's origin and scale the offset within it.
  EXPECT_EQ(g.rootRect, QRect(2204, 540, 600, 72));
  EXPECT_EQ(g.scale, 1.0);

  // A screen above the primary: the display is found by its top-left frame,
  // but the scale compares the bottom-left frames with the strip's numbers, so
  // neither screen matches and the main screen's scale is used.
  const ScreenInfo above = screenOf({0, 1080, 1920, 1080}, 1.0);
  g = STR::captureGeometry(1000, 1500, {primary, above}, primary);
  ASSERT_TRUE(g.display.has_value());
  EXPECT_EQ(g.display->frame, above.frame);
  EXPECT_EQ(g.rootRect, QRect(700, -460, 600, 72));
  EXPECT_EQ(g.scale, 2.0);
  EXPECT_EQ(g.pixelSize, QSize(1200, 144));
}

// A line of words laid out left to right, each box `width` wide, on row `y`.
TextObservation lineOf(const QStringList& words, double left, double width, double y = 0.5) {
  TextObservation o;
  for (int i = 0; i < words.size(); ++i) {
    if (i) o.string += QLatin1Char(' ');
    TextObservation::Piece p;
    p.start = static_cast<int>(o.string.size());
    p.length = static_cast<int>(words[i].size());
    p.box = QRectF(left + i * width, y - 0.125, width, 0.25);
    o.string += words[i];
    o.pieces.append(p);
  }
  o.boundingBox = QRectF(left, y - 0.125, width * words.size(), 0.25);
  return o;
}

struct NearestWordTest : ::testing::Test {
  FakeLanguageRecognizer language;  // no hypotheses: never corrected
  FakeSpellChecker spelling;
  STR::Answer pick(const QList<TextObservation>& o) { return STR::nearestWord(o, "fr", language, spelling); }
};

TEST_F(NearestWordTest, PicksTheWordNearestTheCentreWithItsTrimmedLine) {
  TextObservation line = lineOf({"one", "two", "three"}, 0.2, 0.2);
  line.string = "  " + line.string + "\n";
  for (auto& p : line.pieces) p.start += 2;
  EXPECT_EQ(pick({line}), (STR::Answer{"two", "one two three"}));
}

TEST_F(NearestWordTest, TiesKeepTheEarlierWord) {
  // "left" and "right" are exactly equally far from the centre (binary fractions).
  EXPECT_EQ(pick({lineOf({"left", "right"}, 0.25, 0.25)}).word, "left");
  // Across observations, the earlier observation wins.
  const TextObservation above = lineOf({"above"}, 0.375, 0.25, 0.75);
  const TextObservation below = lineOf({"below"}, 0.375, 0.25, 0.25);
  EXPECT_EQ(pick({above, below}), (STR::Answer{"above", "above"}));
  EXPECT_EQ(pick({below, above}), (STR::Answer{"below", "below"}));
}

TEST_F(NearestWordTest, RepeatedWordIsMeasuredAtItsSecondOccurrence) {
  // "la" twice; only the second one sits at the centre. A search from the
  // line's start for both would measure the first box twice and pick "x".
  TextObservation o = lineOf({"la", "x", "la"}, 0.1, 0.2);
  o.pieces[1].box = QRectF(0.35, 0.4, 0.1, 0.2);  // "x" nearer than the first "la"
  o.pieces[2].box = QRectF(0.45, 0.4, 0.1, 0.2);  // second "la" on the centre
  EXPECT_EQ(pick({o}).word, "la");
  o.pieces[2].box = QRectF(0.9, 0.4, 0.1, 0.2);
  EXPECT_EQ(pick({o}).word, "x");
}

TEST_F(NearestWordTest, NearestPunctuationGivesNoAnswerAtAll) {
  const TextObservation o = lineOf({"Hello", "—", "world"}, 0.2, 0.2);
  EXPECT_EQ(pick({o}), STR::Answer{});
  // Punctuation around a word is trimmed.
  EXPECT_EQ(pick({lineOf({"a", "«word»,", "b"}, 0.2, 0.2)}).word, "word");
}

TEST_F(NearestWordTest, PieceWithoutItsOwnBoxTakesTheLineBox) {
  TextObservation far = lineOf({"far"}, 0.0, 0.1);
  TextObservation unboxed;
  unboxed.string = "near";
  unboxed.boundingBox = QRectF(0.45, 0.45, 0.1, 0.1);
  EXPECT_EQ(pick({far, unboxed}).word, "near");
  // A box that is not a number never wins.
  TextObservation nan = unboxed;
  nan.boundingBox = QRectF(std::nan(""), 0.5, 0.1, 0.1);
  EXPECT_EQ(pick({nan, far}).word, "far");
}

TEST_F(NearestWordTest, EmptyObservationsGiveNothing) {
  TextObservation blank;
  blank.string = " \n ";
  EXPECT_EQ(pick({}), STR::Answer{});
  EXPECT_EQ(pick({blank}), STR::Answer{});
}

TEST_F(NearestWordTest, NearestWordIsCorrectedWhenEnglish) {
  language.hypotheses = {{"en", 0.9}, {"fr", 0.1}};
  spelling.suggested["helo"] = {"hello"};
  EXPECT_EQ(pick({lineOf({"helo"}, 0.4, 0.2)}), (STR::Answer{"hello", "helo"}));
  EXPECT_EQ(language.constraints, (QStringList{"en", "fr"}));
}

TEST(ScreenTextCorrection, ThresholdsOfLanguageAndDistance) {
  struct Case {
    QMap<QString, double> hypotheses;
    QString word, suggestion, expected;
  } cases[] = {
      {{{"en", 0.9}}, "helo", "hello", "hello"},
      {{{"en", 0.6}, {"de", 0.4}}, "helo", "hello", "hello"},
      {{{"en", 0.59}}, "helo", "hello", "helo"},             // not English enough
      {{{"en", 0.6}, {"de", 0.6}}, "helo", "hello", "helo"}, // learning language as likely
      {{}, "helo", "hello", "helo"},
      {{{"en", 0.9}}, "HELLO", "hello", "HELLO"},          // case only
      {{{"en", 0.9}}, "abcdef", "abcxyz", "abcdef"},       // three edits
      {{{"en", 0.9}}, "abcdef", "abcdxy", "abcdxy"},       // two edits
      {{{"en", 0.9}}, "Helo", "", "Helo"},                 // empty suggestion
  };
  for (const Case& c : cases) {
    FakeLanguageRecognizer language;
    language.hypotheses = c.hypotheses;
    FakeSpellChecker spelling;
    if (!c.suggestion.isNull()) spelling.suggested[c.word] = {c.suggestion};
    EXPECT_EQ(STR::correctWord(c.word, "de", language, spelling), c.expected) << c.word.toStdString();
  }
}

TEST(ScreenTextCorrection, RealEnglishDictionary) {
  std::unique_ptr<SpellChecker> hunspell = makeHunspellSpellChecker({"/usr/share/hunspell"});
  ASSERT_TRUE(hunspell->hasDictionary("en"));
  FakeLanguageRecognizer english;
  english.hypotheses = {{"en", 0.95}};
  struct Case {
    QString word, expected;
  } cases[] = {
      {"rnodern", "modern"},     // a recognition confusion, tried before suggestions
      {"brovvn", "brown"},
      {"recieve", "receive"},    // an ordinary misspelling
      {"house", "house"},        // spelt right: no correction
      {"Xqzvbtrw", "Xqzvbtrw"},  // nothing close enough
  };
  for (const Case& c : cases) {
    EXPECT_EQ(STR::correctWord(c.word, "fr", english, *hunspell), c.expected) << c.word.toStdString();
  }
  FakeLanguageRecognizer french;
  french.hypotheses = {{"en", 0.3}, {"fr", 0.7}};
  EXPECT_EQ(STR::correctWord("brovvn", "fr", french, *hunspell), "brovvn");
}

TEST(ScreenTextEditDistance, CountsUserPerceivedCharacters) {
  struct Case {
    QString a, b;
    int d;
  } cases[] = {
      {"", "", 0},         {"", "abc", 3},        {"kitten", "sitting", 3},
      {"abc", "", 3},      {"flaw", "lawn", 2},   {"e\u0301t\u00e9", "et\u00e9", 1},
      {"👍🏽a", "a", 1},   {"日本語", "日本", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(STR::editDistance(c.a, c.b), c.d) << c.a.toStdString() << " / " << c.b.toStdString();
    EXPECT_EQ(STR::editDistance(c.b, c.a), c.d);
  }
}

TEST(ScreenTextLanguages, TableAndRequestLanguages) {
  const std::pair<QString, QString> table[] = {
      {"de", "de-DE"}, {"es", "es-ES"}, {"fr", "fr-FR"}, {"it", "it-IT"}, {"pt", "pt-BR"}, {"ru", "ru-RU"},
      {"zh-Hans", "zh-Hans"}, {"ja", "ja-JP"}, {"ko", "ko-KR"}, {"nl", "nl"}};
  for (const auto& [code, vision] : table) EXPECT_EQ(STR::visionLanguageCode(code), vision);
  for (const char* eastAsian : {"zh-Hans", "ja", "ko"})
    EXPECT_EQ(STR::recognitionLanguages(eastAsian), QStringList{"en-US"}) << eastAsian;
  EXPECT_EQ(STR::recognitionLanguages("fr"), (QStringList{"en-US", "fr-FR"}));
  EXPECT_EQ(STR::recognitionLanguages("nl"), (QStringList{"en-US", "nl"}));
}

}  // namespace
}  // namespace gm
