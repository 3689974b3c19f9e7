#pragma once

#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/accessibility/AccessibilityElement.h"

namespace gm::AXHoverInspector {

// Receives the word under the pointer and the sentence around it; a sentence
// only ever comes with a word.
using Completion = std::function<void(std::optional<QString> word, std::optional<QString> sentence)>;
using ImageCompletion = std::function<void(std::optional<QImage>)>;
using RecognitionCompletion = std::function<void(std::optional<QString> word, std::optional<QString> line)>;

// The outcome of reading one element.
struct WordAtPositionResult {
  enum class Kind {
    word,              // `text` is the word at the pointer, `sentence` the sentence holding it
    rangeUnsupported,  // `text` is the element's whole text, which cannot be positioned
    noText,            // no usable position or no word there
  };
  Kind kind = Kind::noText;
  QString text;
  std::optional<QString> sentence;
  bool operator==(const WordAtPositionResult&) const = default;
};

// What the reader needs from the rest of the system. live() wires the real
// accessibility layer, screens, user defaults, permission and recognition.
struct Environment {
  // The element at a point in top-left screen coordinates.
  std::function<AXResult<AccessibilityElementPtr>(const QPointF&)> elementAtPosition;
  // Height of the first screen's frame, 0 without screens: the pivot of the y flip.
  std::function<double()> primaryScreenHeight;
  std::function<bool()> ocrFallbackEnabled;
  std::function<bool()> screenRecordingGranted;
  // The learning-language code, "ru" when none is stored.
  std::function<QString()> targetLanguage;
  // Screen-strip capture around an unconverted pointer position, then recognition.
  std::function<void(double x, double y, ImageCompletion)> captureImageAroundCursor;
  std::function<void(std::optional<QImage>, const QString& targetLanguage, RecognitionCompletion)> recognizeNearestWord;

  static Environment live();
};

// "AXValue", "AXTitle", "AXDescription", in the order they are tried.
const QStringList& attributeNames();

// Finds the word under the pointer (x, y in the program's bottom-left screen
// space). The completion is called once: before returning, or later on the main
// thread when the recognition fallback runs.
void inspectWordUnderCursor(double x, double y, Completion completion);
void inspectWordUnderCursor(double x, double y, Completion completion, const Environment& environment);

// inspectWordUnderCursor in two halves: the accessibility reads happen now, and the
// returned call, made once and possibly later, gives the answer or runs the
// recognition fallback. The reads have no other effect, so a press can begin them
// before it knows whether it needs the word.
using Finish = std::function<void(Completion)>;
Finish beginInspection(double x, double y);
Finish beginInspection(double x, double y, const Environment& environment);

// Reads one element at a point in top-left screen coordinates.
WordAtPositionResult wordAtPosition(const AccessibilityElement& element, const QPointF& point);

// The first attribute, in the given order, whose string value is not empty after
// trimming whitespace and line breaks; the trimmed value.
std::optional<QString> firstNonEmptyAttribute(const AccessibilityElement& element, const QStringList& names);

// The trimmed sentence of `text` that holds the user-perceived character at `offset`.
std::optional<QString> sentence(int offset, const QString& text);

// Whitespace-separated pieces of a text, empty pieces dropped.
int wordCount(const QString& text);

}  // namespace gm::AXHoverInspector
