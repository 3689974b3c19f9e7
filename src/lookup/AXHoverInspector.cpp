/*
 * Finds the word at a pointer position from the text that the accessibility element there exposes.
 * beginInspection() flips the point, fetches the element and has wordAtPosition() sort the outcome
 * into a word, no text, or text that cannot be positioned. The first two become a fixed answer;
 * the third becomes a deferred call that chooses between image recognition and handing back the
 * whole text. inspectWordUnderCursor() runs both halves in one go. Everything outside the text
 * logic is reached through Environment.
 */
#include "lookup/AXHoverInspector.h"


#include "lookup/ScreenRecordingPermissionManager.h"
#include "lookup/ScreenTextRecognizer.h"
#include "platform/core/Text.h"
#include "platform/core/UserDefaults.h"
#include "platform/language/TextBoundaries.h"
#include "platform/screen/ScreenGeometry.h"

namespace gm::AXHoverInspector {
namespace {

using Kind = WordAtPositionResult::Kind;

// Gives 0 for an empty string and joins a surrogate pair into one code point; an unpaired
// surrogate comes back as it is.
char32_t firstScalar(const QString& s) {
  if (s.isEmpty()) return 0;
  if (s.size() > 1 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate()) {
    return QChar::surrogateToUcs4(s.at(0), s.at(1));
  }
  return s.at(0).unicode();
}

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Whitespace (line breaks included) ends a word.
bool stopsWalk(const QString& character) {
  // The first code point decides for the whole cluster, so a CR LF pair held as one cluster still
  // ends a word.
  const char32_t c = firstScalar(character);
  return QChar::isSpace(c) || isLineBreak(c);
}

QStringList characters(const QString& text) { return graphemeClusters(text); }

// Removes Unicode punctuation (categories P*) at both ends, code point by code point.
QString trimPunctuation(const QString& s) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  // Reports how many UTF-16 units the code point takes, so the loops below never cut a surrogate
  // pair in half.
  auto scalarAt = [&](qsizetype i, int& width) -> char32_t {
    if (i + 1 < s.size() && s.at(i).isHighSurrogate() && s.at(i + 1).isLowSurrogate()) {
      width = 2;
      return QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
    }
    width = 1;
    return s.at(i).unicode();
  };
  while (begin < end) {
    int w = 1;
    if (!QChar::isPunct(scalarAt(begin, w))) break;
    begin += w;
  }
  while (end > begin) {
    qsizetype i = end - 1;
    // Coming from the right, the low half is met first; stepping back one unit lets the pair be
    // judged as a whole.
    if (i > begin && s.at(i).isLowSurrogate() && s.at(i - 1).isHighSurrogate()) --i;
    int w = 1;
    if (!QChar::isPunct(scalarAt(i, w))) break;
    end = i;
  }
  // Text made only of punctuation leaves begin equal to end and gives an empty string.
  return s.mid(begin, end - begin);
}

// Counts the entries into a word, not the gaps, so leading, trailing and doubled whitespace adds
// nothing: "a  b " gives 2.
int wordCountOf(const QStringList& chars) {
  int count = 0;
  bool inWord = false;
  for (const QString& c : chars) {
    if (stopsWalk(c)) {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      ++count;
    }
  }
  return count;
}

// The first attribute whose value is a non-empty string, untrimmed.
std::optional<QString> firstNonEmptyRawAttribute(const AccessibilityElement& element) {
  // The value stays untrimmed because wordAtPosition() indexes it with the element's own character
  // position; dropping leading spaces would shift every index.
  for (const QString& name : attributeNames()) {
    const AXResult<QString> value = element.stringAttribute(name);
    if (value && !value->isEmpty()) return *value;
  }
  return std::nullopt;
}

WordAtPositionResult noText() { return {Kind::noText, {}, std::nullopt}; }

void runFallback(double x, double y, const QString& fullText, const Completion& completion, const Environment& env) {
  const QString language = env.targetLanguage();
  // Copied out of env, which is only a reference here and may be gone by the time the capture
  // calls back.
  auto recognize = env.recognizeNearestWord;
  env.captureImageAroundCursor(x, y, [recognize, language, fullText, completion](std::optional<QImage> image) {
    recognize(std::move(image), language,
              [fullText, completion](std::optional<QString> word, std::optional<QString> line) {
                if (word) {
                  completion(std::move(word), std::move(line));
                } else {
                  // Nothing was recognized, so the element's whole text is delivered in place of
                  // the word, without a sentence.
                  completion(fullText, std::nullopt);
                }
              });
  });
}

}  // namespace

const QStringList& attributeNames() {
  static const QStringList names{kAXValueAttribute, kAXTitleAttribute, kAXDescriptionAttribute};
  return names;
}

int wordCount(const QString& text) { return wordCountOf(characters(text)); }

std::optional<QString> firstNonEmptyAttribute(const AccessibilityElement& element, const QStringList& names) {
  for (const QString& name : names) {
    const AXResult<QString> value = element.stringAttribute(name);
    if (!value) continue;
    const QString trimmed = value->trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  return std::nullopt;
}

std::optional<QString> sentence(int offset, const QString& text) {
  // The offset counts user-perceived characters while the sentence ranges count UTF-16 units,
  // hence the conversion after this bounds check.
  if (text.isEmpty() || offset < 0 || offset >= userPerceivedLength(text)) return std::nullopt;
  const int position = utf16OffsetForGraphemeIndex(text, offset);
  for (const TextRange& r : sentenceRanges(text)) {
    // Ranges are half-open: with sentences at 0–6 and 6–10, position 6 belongs to the second.
    if ((r.start <= position && position < r.end()) || r.start == position) {
      const QString s = text.mid(r.start, r.length).trimmed();
      if (s.isEmpty()) return std::nullopt;
      return s;
    }
  }
  return std::nullopt;
}

WordAtPositionResult wordAtPosition(const AccessibilityElement& element, const QPointF& point) {
  const AXResult<AXRange> range = element.rangeForPosition(point);
  // Without a position the element can still offer a label, which is returned whole for the caller
  // to deal with.
  if (!range) {
    if (std::optional<QString> label = firstNonEmptyAttribute(element, attributeNames())) {
      return {Kind::rangeUnsupported, *label, std::nullopt};
    }
    return noText();
  }
  const int p = range->location;
  if (p < 0) return noText();

  const std::optional<QString> text = firstNonEmptyRawAttribute(element);
  if (!text) return noText();
  const QStringList chars = characters(*text);
  const int count = static_cast<int>(chars.size());
  if (p >= count) return noText();
  // Position 0 in a text of several words is handled as if the element could not give a position,
  // even when the pointer really is on the first character. A text of one word is still read
  // normally at 0.
  if (p == 0 && wordCountOf(chars) > 1) return {Kind::rangeUnsupported, *text, std::nullopt};

  // Widens from p to the whitespace on both sides. In "Hi, bob" p = 1 gives start 0 and end 3, so
  // "Hi,", which trimming turns into "Hi".
  int start = p;
  while (start > 0 && !stopsWalk(chars.at(start - 1))) --start;
  int end = p;
  // On whitespace end stays at p, so the word just before it is taken: in "Hi bob" p = 2 yields
  // "Hi". With whitespace before p as well, the piece is empty and the result is noText.
  if (!stopsWalk(chars.at(p))) {
    while (end < count && !stopsWalk(chars.at(end))) ++end;
  }
  const QString word = trimPunctuation(chars.mid(start, end - start).join(QString()).trimmed());
  if (word.isEmpty()) return noText();
  return {Kind::word, word, sentence(p, *text)};
}

void inspectWordUnderCursor(double x, double y, Completion completion) {
  inspectWordUnderCursor(x, y, std::move(completion), Environment::live());
}

void inspectWordUnderCursor(double x, double y, Completion completion, const Environment& env) {
  beginInspection(x, y, env)(std::move(completion));
}

Finish beginInspection(double x, double y) { return beginInspection(x, y, Environment::live()); }

Finish beginInspection(double x, double y, const Environment& env) {
  // Wraps an outcome that is already known in a Finish, so callers handle it exactly like the
  // deferred case.
  const auto answer = [](std::optional<QString> word, std::optional<QString> sentence) -> Finish {
    return [word = std::move(word), sentence = std::move(sentence)](const Completion& completion) {
      completion(word, sentence);
    };
  };
  // The accessibility layer counts y downwards from the primary screen's top.
  const QPointF converted(x, env.primaryScreenHeight() - y);
  const AXResult<AccessibilityElementPtr> element = env.elementAtPosition(converted);
  if (!element || !*element) return answer(std::nullopt, std::nullopt);
  const WordAtPositionResult result = wordAtPosition(**element, converted);
  switch (result.kind) {
    case Kind::word:
      return answer(result.text, result.sentence);
    case Kind::noText:
      // No word at the point does not mean no answer: the first label that is not blank is
      // delivered as the word, if there is one.
      return answer(firstNonEmptyAttribute(**element, attributeNames()), std::nullopt);
    case Kind::rangeUnsupported:
      break;
  }
  const int words = wordCount(result.text);
  // env is captured by value because the returned call may outlive the caller's object. x and y
  // stay unflipped, as the capture expects.
  return [x, y, words, text = result.text, env](const Completion& completion) {
    const bool fallbackOn = env.ocrFallbackEnabled();
    // Permission is queried only when the fallback is on, because with live() the first query
    // creates the permission manager and starts its polling.
    const bool granted = fallbackOn && env.screenRecordingGranted();
    // A single word needs no recognition: "Settings" is delivered at once, while "Open file" has
    // to be narrowed down to one word.
    if (fallbackOn && granted && words >= 2) {
      runFallback(x, y, text, completion, env);
    } else {
      completion(text, std::nullopt);
    }
  };
}

Environment Environment::live() {
  Environment env;
  env.elementAtPosition = &accessibility::elementAtPosition;
  env.primaryScreenHeight = &screen::primaryHeight;
  // Defaults are read on each call, not when the Environment is built, so a changed setting
  // applies to the next query.
  env.ocrFallbackEnabled = [] { return UserDefaults::standard().boolForKey(QStringLiteral("ocrFallbackEnabled")); };
  env.targetLanguage = [] {
    return UserDefaults::standard().stringForKey(QStringLiteral("targetLanguage")).value_or(QStringLiteral("ru"));
  };
  // The first use creates the permission manager and starts its poll.
  env.screenRecordingGranted = [] { return ScreenRecordingPermissionManager::shared().isGranted(); };
  env.captureImageAroundCursor = &ScreenTextRecognizer::captureImageAroundCursor;
  env.recognizeNearestWord = &ScreenTextRecognizer::recognizeNearestWord;
  return env;
}

}  // namespace gm::AXHoverInspector
