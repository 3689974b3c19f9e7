/*
 * Checks how a pointer position becomes a word and its sentence, first from the text of the
 * element there and, when that text cannot be positioned, from recognition of a screen capture.
 * Harness supplies the outside calls as lambdas that answer from fields the test sets and record
 * what they were asked. An inspection runs in one go through inspect(), or in two steps through
 * beginInspection() and the Finish it returns. The table cases keep recognition off and cover the
 * text rules; the later tests cover coordinates, the conditions for recognition and the text
 * helpers.
 */
#include <gtest/gtest.h>

#include <QMap>

#include "lookup/AXHoverInspector.h"

namespace gm {
namespace {

using AXHoverInspector::Environment;
using Kind = AXHoverInspector::WordAtPositionResult::Kind;

// An element with fixed attributes and a fixed answer to the position query.
class FakeElement : public AccessibilityElement {
 public:
  QMap<QString, QString> attributes;
  std::optional<int> location;  // none: the query is rejected
  mutable QPointF askedAt;

  AXResult<QString> stringAttribute(const QString& name) const override {
    // An attribute that is not listed fails, while one listed as "" succeeds with empty text. The
    // cases use both, since an empty value must also give way to the title.
    if (!attributes.contains(name)) return AXResult<QString>::failure(AXError::NoValue);
    return AXResult<QString>::success(attributes.value(name));
  }
  AXResult<AXRange> rangeForPosition(const QPointF& p) const override {
    askedAt = p;
    if (!location) return AXResult<AXRange>::failure(AXError::AttributeUnsupported);
    return AXResult<AXRange>::success({*location, 1});
  }
};

struct Answer {
  int calls = 0;
  std::optional<QString> word, sentence;
};

struct Harness {
  std::shared_ptr<FakeElement> element = std::make_shared<FakeElement>();
  bool hasElement = true;
  bool fallbackOn = false;
  bool granted = false;
  // Kept apart from the answer itself, so a test can tell "not granted" from "never asked".
  bool grantedAsked = false;
  std::optional<QString> recognisedWord, recognisedLine;
  int captures = 0;
  QPointF capturedAt, elementAskedAt;
  QString recognitionLanguage;
  double screenHeight = 1080;

  // The lambdas read the harness when they are called, so a test may change a field after building
  // the environment. They hold a bare pointer, so the harness must outlive the environment and any
  // Finish made from it.
  Environment environment() {
    Environment env;
    env.elementAtPosition = [this](const QPointF& p) {
      elementAskedAt = p;
      if (!hasElement) return AXResult<AccessibilityElementPtr>::failure(AXError::NoValue);
      return AXResult<AccessibilityElementPtr>::success(element);
    };
    env.primaryScreenHeight = [this] { return screenHeight; };
    env.ocrFallbackEnabled = [this] { return fallbackOn; };
    env.screenRecordingGranted = [this] {
      grantedAsked = true;
      return granted;
    };
    env.targetLanguage = [] { return QStringLiteral("de"); };
    env.captureImageAroundCursor = [this](double x, double y, AXHoverInspector::ImageCompletion done) {
      ++captures;
      capturedAt = {x, y};
      // Completes inside the call, as does the recognition lambda below. The image content does
      // not matter; recognition only checks that one was passed on.
      done(QImage(8, 8, QImage::Format_RGB32));
    };
    env.recognizeNearestWord = [this](std::optional<QImage> image, const QString& language,
                                      AXHoverInspector::RecognitionCompletion done) {
      EXPECT_TRUE(image.has_value());
      recognitionLanguage = language;
      done(recognisedWord, recognisedLine);
    };
    return env;
  }

  Answer inspect(double x = 100, double y = 200) {
    // The completion writes to this local through a reference. That works because the harness
    // completes both asynchronous steps at once, so the answer is in place before the return.
    Answer a;
    AXHoverInspector::inspectWordUnderCursor(
        x, y,
        [&a](std::optional<QString> w, std::optional<QString> s) {
          ++a.calls;
          a.word = std::move(w);
          a.sentence = std::move(s);
        },
        environment());
    return a;
  }
};

struct Case {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  QMap<QString, QString> attributes;
  std::optional<int> location;
  std::optional<QString> word, sentence;
};

class InspectorCases : public ::testing::TestWithParam<Case> {};

TEST_P(InspectorCases, AnswersTheWordAndSentence) {
  const Case& c = GetParam();
  // Recognition is off by default, so the answers come from the element's text alone.
  Harness h;
  h.element->attributes = c.attributes;
  h.element->location = c.location;
  const Answer a = h.inspect();
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(a.word, c.word);
  EXPECT_EQ(a.sentence, c.sentence);
}

const QString V = kAXValueAttribute, T = kAXTitleAttribute, D = kAXDescriptionAttribute;

// A space belongs to the word just before it: position 3 in "one two" gives "one". At position 4
// in "one  two" the character before is a space too, so the whole label comes back without a
// sentence. The same happens for a lone dash, for a position outside the text, such as 13 in the
// 13 characters of " Hello world ", and for position 0 in the title "Open file", while the single
// word "Cancel" at 0 is a normal hit. In "First one. Second one here." position 12 is the "e" of
// "Second", so only the second sentence is returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, InspectorCases,
    ::testing::Values(
        Case{"CommaTrimmed", {{V, "Hello, world!"}}, 4, "Hello", "Hello, world!"},
        Case{"SpaceAfterWord", {{V, "one two"}}, 3, "one", "one two"},
        Case{"SpaceAfterSpace", {{V, "one  two"}}, 4, "one  two", std::nullopt},
        Case{"LabelAtStart", {{T, "Open file"}}, 0, "Open file", std::nullopt},
        Case{"SingleWordAtStart", {{V, "Cancel"}}, 0, "Cancel", "Cancel"},
        Case{"EmptyValueFallsToTitle", {{V, ""}, {T, "Save"}}, 2, "Save", "Save"},
        Case{"RejectedQueryUsesDescription", {{D, " Submit "}}, std::nullopt, "Submit", std::nullopt},
        Case{"LocationAtLength", {{V, " Hello world "}}, 13, "Hello world", std::nullopt},
        Case{"NegativeLocation", {{T, "Print"}}, -1, "Print", std::nullopt},
        Case{"LoneDash", {{V, "a - b"}}, 2, "a - b", std::nullopt},
        Case{"InnerPunctuationStays", {{V, "I don't \"e-mail\" $5+"}}, 11, "e-mail", "I don't \"e-mail\" $5+"},
        Case{"SymbolsStay", {{V, "pay $5+ now"}}, 5, "$5+", "pay $5+ now"},
        Case{"SecondSentence", {{V, "First one. Second one here."}}, 12, "Second", "Second one here."},
        Case{"LineBreakEndsWordAndSentence", {{V, "top\nbottom line"}}, 1, "top", "top"},
        // Positions count user-perceived characters: the emoji and the combining
        // accent are one character each.
        Case{"GraphemePositions", {{V, "👍🏽 cafe\u0301 now"}}, 3, "cafe\u0301", "👍🏽 cafe\u0301 now"},
        Case{"NoLabelAtAll", {}, std::nullopt, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(AXHoverInspector, FlipsYAroundThePrimaryScreenAndKeepsTheRawPointForCapture) {
  Harness h;
  h.element->attributes = {{V, "one two"}};
  h.element->location = 3;
  h.inspect(10, 1000);
  // The flip gives 1080 - 1000 = 80, and the lookup and the element's own position query must
  // receive the same flipped point.
  EXPECT_EQ(h.elementAskedAt, QPointF(10, 80));
  EXPECT_EQ(h.element->askedAt, QPointF(10, 80));

  h.screenHeight = 0;  // no screens
  h.inspect(10, 30);
  // With a height of 0 the flip only changes the sign: 0 - 30 = -30.
  EXPECT_EQ(h.elementAskedAt, QPointF(10, -30));
}

TEST(AXHoverInspector, NoElementAnswersNothing) {
  Harness h;
  h.hasElement = false;
  const Answer a = h.inspect();
  EXPECT_EQ(a.calls, 1);
  EXPECT_FALSE(a.word);
  EXPECT_FALSE(a.sentence);
}

TEST(AXHoverInspector, UnpositionableLabelRunsRecognitionWhenAllowed) {
  Harness h;
  h.element->attributes = {{T, "Open file"}};
  // Position 0 in a label of several words does not count as a real position, which is what opens
  // the way to recognition.
  h.element->location = 0;
  h.fallbackOn = true;
  h.granted = true;
  h.recognisedWord = "file";
  h.recognisedLine = "Open file";
  const Answer a = h.inspect(321, 123);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(a.word, "file");
  EXPECT_EQ(a.sentence, "Open file");
  EXPECT_EQ(h.capturedAt, QPointF(321, 123));  // the unconverted pointer
  EXPECT_EQ(h.recognitionLanguage, "de");

  // Recognition still runs but finds nothing, so the answer falls back to the element's whole
  // label, without a sentence.
  h.recognisedWord.reset();
  h.recognisedLine.reset();
  const Answer none = h.inspect();
  EXPECT_EQ(none.word, "Open file");
  EXPECT_FALSE(none.sentence);
}

// A press begins the read before it knows whether it wants the word: the element is
// read then, and nothing else happens (no capture, no question about the grant) until
// the answer is asked for; the recognition switch is read at that point.
TEST(AXHoverInspector, BegunInspectionReadsTheElementNowAndTheRestWhenFinished) {
  struct Row {
    bool fallbackAtFinish;
    int captures;
  } rows[] = {{true, 1}, {false, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fallbackAtFinish);
    // A new harness for each row, so that captures and grantedAsked start from zero.
    Harness h;
    h.element->attributes = {{T, "Open file"}};
    h.element->location = 0;
    h.fallbackOn = true;
    h.granted = true;
    const Environment env = h.environment();
    const AXHoverInspector::Finish finish = AXHoverInspector::beginInspection(321, 123, env);
    EXPECT_EQ(h.elementAskedAt, QPointF(321, 1080 - 123));
    EXPECT_EQ(h.captures, 0);
    EXPECT_FALSE(h.grantedAsked);

    // Changed between the two steps: an answer of "changed later" would mean that the element was
    // read again at the finish.
    h.element->attributes = {{T, "changed later"}};
    // The switch was on at the beginning in both rows, so a capture count of 0 in the second row
    // shows that the value at the finish decides.
    h.fallbackOn = r.fallbackAtFinish;
    Answer a;
    finish([&a](std::optional<QString> w, std::optional<QString> s) {
      ++a.calls;
      a.word = std::move(w);
      a.sentence = std::move(s);
    });
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(h.captures, r.captures);
    EXPECT_EQ(a.word, "Open file");  // nothing recognised: the text read at the beginning
  }
}

TEST(AXHoverInspector, RecognitionNeedsSwitchGrantAndSeveralWords) {
  struct Row {
    bool on, granted;
    QString text;
  };
  // Each row lacks exactly one condition: the switch, the grant, or a second word in the label.
  for (const Row& r : {Row{false, true, "Open file"}, Row{true, false, "Open file"}, Row{true, true, "Submit"}}) {
    Harness h;
    h.element->attributes = {{D, r.text}};  // the query is rejected
    h.fallbackOn = r.on;
    h.granted = r.granted;
    // Would appear as the answer if recognition ran in spite of the missing condition.
    h.recognisedWord = "never";
    const Answer a = h.inspect();
    EXPECT_EQ(a.word, r.text);
    EXPECT_FALSE(a.sentence);
    // The "Submit" row still expects the grant to have been asked about, so a one-word label must
    // not end the checks before that question.
    EXPECT_EQ(h.captures, 0);
    // The grant is only looked at with the switch on.
    EXPECT_EQ(h.grantedAsked, r.on);
  }
}

TEST(AXHoverInspector, SentenceOutsideTheTextIsNone) {
  EXPECT_FALSE(AXHoverInspector::sentence(0, QString()));
  EXPECT_FALSE(AXHoverInspector::sentence(-1, "Hi."));
  // "Hi." has positions 0 to 2, so 3 is already outside, while 2, the full stop, still belongs to
  // the sentence.
  EXPECT_FALSE(AXHoverInspector::sentence(3, "Hi."));
  EXPECT_EQ(AXHoverInspector::sentence(2, "Hi."), "Hi.");
  EXPECT_FALSE(AXHoverInspector::sentence(0, "   "));
}

TEST(AXHoverInspector, WordCountSplitsAtAnyWhitespace) {
  EXPECT_EQ(AXHoverInspector::wordCount(""), 0);
  // A run of whitespace separates once, and whitespace at either end adds no word. The line
  // separator U+2028 counts too, so "three" and "four" are two words.
  EXPECT_EQ(AXHoverInspector::wordCount("  one\t two\n\nthree\u2028four "), 4);
}

}  // namespace
}  // namespace gm
