#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/ocr/TextRecognizer.h"
#include "platform/screen/ScreenGeometry.h"

namespace gm {
class LanguageRecognizer;
class SpellChecker;

// Reads the word under the pointer from the screen itself, for text that the
// accessibility bus does not expose: capture a strip around the pointer,
// recognise its text and pick the word nearest the strip's centre, then
// correct a word that looks like misread English. Callers check the
// "ocrFallbackEnabled" setting and the screen-capture grant themselves.
//
// Use: captureImageAroundCursor at the press position, then in its completion
// recognizeNearestWord with the image (or its absence).
namespace ScreenTextRecognizer {

using ImageCompletion = std::function<void(std::optional<QImage> image)>;
using WordCompletion = std::function<void(std::optional<QString> word, std::optional<QString> line)>;

// The answer of a recognition: a line comes only together with a word.
struct Answer {
  std::optional<QString> word;
  std::optional<QString> line;
  bool operator==(const Answer&) const = default;
};

// Where the strip around a pointer position lies and how it is captured.
struct CaptureGeometry {
  QRectF strip;       // 600 x 72 points, top-left-origin global coordinates
  double scale = 2.0; // pixels per point of the image delivered
  QSize pixelSize;    // the image's size: strip size x scale, truncated
  // The display the strip is read from, and the strip in root-window pixels at
  // that display's own scale; none when there is no display.
  std::optional<ScreenInfo> display;
  QRect rootRect;
};

// The strip for a pointer at (x, y) in program screen space (bottom-left
// origin), given the screens (primary first) and the main screen.
CaptureGeometry captureGeometry(double x, double y, const QList<ScreenInfo>& screens,
                                const std::optional<ScreenInfo>& mainScreen);

// Captures the strip around (x, y), program screen space. Returns at once; the
// completion is always invoked later on the main thread (from the event loop),
// never synchronously inside this call. No image when the capture fails.
// Whatever lies under the application's own visible windows is blanked out, so
// its own panel is never read back as the word.
void captureImageAroundCursor(double x, double y, ImageCompletion completion);

// Recognises the text of the image with English and the learning language and
// answers the corrected word nearest the image's centre and its line. Returns
// at once; recognition runs on a worker thread; the completion is always
// invoked later on the main thread (from the event loop), never synchronously
// inside this call, also without an image (then with none, none).
void recognizeNearestWord(std::optional<QImage> image, const QString& targetLanguage,
                          WordCompletion completion);

// Loads what recognition with this learning language needs (the recognition
// models, the language recogniser's data, the English dictionary) on a worker,
// so that the first lookup does not wait for it. Returns at once.
void prepareRecognition(const QString& targetLanguage);
// The same for the stored "targetLanguage" ("ru" when absent). A capture for
// recognition calls it: the models load on first need, in parallel with the capture,
// and are released again when recognition goes unused. Main thread.
void prepareForStoredLanguage();

// Picks the nearest piece of the observations, trims it and corrects it.
Answer nearestWord(const QList<TextObservation>& observations, const QString& targetLanguage,
                   LanguageRecognizer& recognizer, SpellChecker& spelling);

// The recognised word corrected as misread English, or unchanged.
QString correctWord(const QString& word, const QString& targetLanguage, LanguageRecognizer& recognizer,
                    SpellChecker& spelling);
// The same with the installed language models and English dictionary. Main thread.
QString correctWord(const QString& word, const QString& targetLanguage);

// Levenshtein distance over user-perceived characters.
int editDistance(const QString& a, const QString& b);

// Recognition language of a learning-language code ("fr" → "fr-FR").
QString visionLanguageCode(const QString& code);
// Recognition languages of a request: "en-US", then the learning language's,
// except for the East Asian learning languages, which are read with English alone.
QStringList recognitionLanguages(const QString& targetLanguage);

}  // namespace ScreenTextRecognizer
}  // namespace gm
