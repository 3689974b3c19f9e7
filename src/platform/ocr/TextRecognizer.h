#pragma once

#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace gm {

// One recognised text line. Boxes are in normalised image coordinates: each
// axis runs from 0 to 1 across the image, origin at the bottom left.
struct TextObservation {
  struct Piece {
    int start = 0;   // UTF-16 offset in `string`
    int length = 0;  // UTF-16 units
    QRectF box;
  };
  QString string;     // the best candidate of the line
  QRectF boundingBox; // the whole line
  QList<Piece> pieces; // words (or characters, in scripts written without spaces)

  // The box of a character range of `string`: the union of the pieces it
  // touches, or none when it touches none.
  std::optional<QRectF> boxForRange(int start, int length) const;
};

// Recognition languages are the platform's codes: "en-US", "fr-FR", "de-DE",
// "it-IT", "pt-BR", "ru-RU", "es-ES", "zh-Hans", "ja-JP", "ko-KR".
class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // Loads the models of a language set in the background, so that the first
  // recognition with it does not pay for loading. Any thread; returns at once.
  virtual void prepare(const QStringList& languages) = 0;
  // Recognises the lines of an image, most accurate mode with language
  // correction. Blocks: run it on a worker thread, never the event loop.
  // Thread-safe; calls with the same language set run one after another.
  // Empty when the languages cannot be loaded or nothing was read.
  virtual QList<TextObservation> recognize(const QImage& image, const QStringList& languages) = 0;
  // The same for the text line nearest a point (normalised image coordinates);
  // the other lines are not read. Recognisers without a layout step read them all.
  virtual QList<TextObservation> recognizeLineNear(const QImage& image, const QStringList& languages, QPointF point) {
    (void)point;
    return recognize(image, languages);
  }
  // Waits for background loading and drops the loaded models. Later calls load again.
  virtual void shutDown() {}
};

// The recogniser shared by the process, backed by the installed Tesseract data.
// It shuts down when the application object goes, before the process's static
// objects (Tesseract's own caches among them) are destroyed.
TextRecognizer& sharedTextRecognizer();

// A recogniser of its own reaching Tesseract through `libraryFile` (a name the
// dynamic loader resolves, or a path), opened at the first recognition. When it
// cannot be opened or lacks a function, one line is logged and recognitions are
// empty. The shared recogniser opens the library the program was built against.
std::unique_ptr<TextRecognizer> tesseractTextRecognizer(const QString& libraryFile);

}  // namespace gm
