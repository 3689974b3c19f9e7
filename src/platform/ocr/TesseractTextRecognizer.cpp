#include <QHash>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <QtConcurrent>
#include <memory>
#include <mutex>
#include <tesseract/capi.h>

#include "platform/core/FreedMemory.h"
#include "platform/core/Log.h"
#include "platform/core/RuntimeLibrary.h"
#include "platform/ocr/TextRecognizer.h"

namespace gm {
namespace {

// Text rendered at one pixel per point is small for the recogniser: UI fonts
// of 9-12 px lose characters. Images below this density are enlarged first.
constexpr double kMinimumPixelsPerPoint = 2.0;

QString tesseractLanguage(const QString& code) {
  static const QHash<QString, QString> table = {
      {"en-US", "eng"}, {"fr-FR", "fra"}, {"de-DE", "deu"},     {"it-IT", "ita"}, {"pt-BR", "por"},
      {"ru-RU", "rus"}, {"es-ES", "spa"}, {"zh-Hans", "chi_sim"}, {"ja-JP", "jpn"}, {"ko-KR", "kor"}};
  return table.value(code);
}

// Tesseract's "+"-joined model list; unknown codes are left out. The first
// model leads and the others are tried on words it reads poorly, so a Latin-
// script learning language goes first: led by English, "château" and
// "Änderungen" come back without their accents, while the French or German
// model reads English words well. Cyrillic and CJK models misread Latin
// letters as their own, so English leads those.
QString languageSet(const QStringList& languages) {
  static const QStringList latinWithMarks = {"fra", "deu", "ita", "por", "spa"};
  QStringList names;
  for (const QString& l : languages) {
    const QString n = tesseractLanguage(l);
    if (n.isEmpty() || names.contains(n)) continue;
    if (latinWithMarks.contains(n)) {
      names.prepend(n);
    } else {
      names.append(n);
    }
  }
  return names.join(QLatin1Char('+'));
}

int meanLevel(const QImage& grey) {
  qint64 sum = 0;
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* line = grey.constScanLine(y);
    for (int x = 0; x < grey.width(); ++x) sum += line[x];
  }
  const qint64 n = qint64(grey.width()) * grey.height();
  return n ? static_cast<int>(sum / n) : 255;
}

bool isUnspacedScript(uint ucs4) {
  switch (QChar::script(ucs4)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
      return true;
    default:
      return false;
  }
}

// The functions of Tesseract's C API used here. Each pointer has the type of its
// declaration in capi.h, so the compiler checks every call against the headers
// of the library whose SONAME is opened.
#define GM_TESSERACT_FUNCTIONS(F)                                                                  \
  F(TessBaseAPICreate) F(TessBaseAPIDelete) F(TessBaseAPIInit2) F(TessBaseAPISetPageSegMode)      \
  F(TessBaseAPISetVariable) F(TessBaseAPISetImage) F(TessBaseAPISetSourceResolution)              \
  F(TessBaseAPISetRectangle) F(TessBaseAPIAnalyseLayout) F(TessBaseAPIRecognize)                  \
  F(TessBaseAPIGetIterator) F(TessBaseAPIClear) F(TessPageIteratorDelete) F(TessPageIteratorNext) \
  F(TessPageIteratorBoundingBox) F(TessPageIteratorIsAtBeginningOf) F(TessResultIteratorDelete)   \
  F(TessResultIteratorNext) F(TessResultIteratorGetUTF8Text)                                      \
  F(TessResultIteratorGetPageIteratorConst) F(TessDeleteText)

struct Tesseract {
#define GM_TESSERACT_POINTER(name) decltype(&::name) name = nullptr;
  GM_TESSERACT_FUNCTIONS(GM_TESSERACT_POINTER)
#undef GM_TESSERACT_POINTER
};

// Tesseract is opened at the first recognition, not linked: it brings Leptonica,
// image codecs, curl and archive libraries, megabytes that most sessions never
// use. An opened library stays for the process (engines are still released when
// idle); a failure is logged once and remembered.
const Tesseract* openTesseract(const QString& file) {
  static std::mutex mutex;
  static QHash<QString, const Tesseract*> opened;
  std::lock_guard lock(mutex);
  if (const auto it = opened.constFind(file); it != opened.cend()) return it.value();
  const Tesseract*& out = opened[file];
  auto library = std::make_unique<RuntimeLibrary>(file);
  auto t = std::make_unique<Tesseract>();
#define GM_TESSERACT_RESOLVE(name) GM_RESOLVE(*library, *t, name);
  GM_TESSERACT_FUNCTIONS(GM_TESSERACT_RESOLVE)
#undef GM_TESSERACT_RESOLVE
  if (!library->ok()) {
    logLine(QStringLiteral("[TesseractTextRecognizer] Could not open %1 (%2); text in images is not recognised")
                .arg(file, library->error()));
    return out;
  }
  // Kept open for the process, with the functions taken from it.
  (void)library.release();
  out = t.release();
  return out;
}

// The C API has no PageIterator::Empty. At the line and word levels it is
// exactly a failing BoundingBox: both test for no block or a block without words.
bool empty(const Tesseract& tess, const TessPageIterator* it, TessPageIteratorLevel level) {
  int l, t, r, b;
  return !tess.TessPageIteratorBoundingBox(it, level, &l, &t, &r, &b);
}

// One initialised engine per language set. The API object is not reentrant,
// so recognitions with the same set take turns.
struct Engine {
  explicit Engine(QString set) : languages(std::move(set)) {}
  ~Engine() {
    if (api) tess->TessBaseAPIDelete(api);
  }
  QString languages;
  std::once_flag initialised;
  bool ok = false;
  std::mutex mutex;
  const Tesseract* tess = nullptr;
  TessBaseAPI* api = nullptr;
  std::atomic<qint64> lastUse{0};  // monotonic milliseconds

  void initialise(const Tesseract* library) {
    std::call_once(initialised, [this, library] {
      if (!library) return;
      tess = library;
      api = tess->TessBaseAPICreate();
      ok = tess->TessBaseAPIInit2(api, nullptr, languages.toUtf8().constData(), tesseract::OEM_LSTM_ONLY) == 0;
      if (ok) {
        tess->TessBaseAPISetPageSegMode(api, tesseract::PSM_SINGLE_BLOCK);
        tess->TessBaseAPISetVariable(api, "debug_file", "/dev/null");
      }
    });
  }
};

class TesseractTextRecognizer final : public TextRecognizer {
 public:
  explicit TesseractTextRecognizer(QString library) : libraryFile_(std::move(library)) { pool_.setMaxThreadCount(2); }

  ~TesseractTextRecognizer() override {
    shutDown();
    std::lock_guard lock(release_->mutex);
    release_->owner = nullptr;
  }

  void prepare(const QStringList& languages) override {
    std::shared_ptr<Engine> engine = engineFor(languages);
    if (!engine) return;
    engine->lastUse = clock_.elapsed();
    scheduleRelease();
    (void)QtConcurrent::run(&pool_, [this, engine] { engine->initialise(library()); });
  }

  QList<TextObservation> recognize(const QImage& source, const QStringList& languages) override {
    return run(source, languages, std::nullopt);
  }

  QList<TextObservation> recognizeLineNear(const QImage& source, const QStringList& languages,
                                           QPointF point) override {
    return run(source, languages, point);
  }

  void shutDown() override {
    pool_.waitForDone();
    std::lock_guard lock(mutex_);
    engines_.clear();
  }

  // Engines unused for this long are released (their models are tens of MB);
  // the next recognition loads them again.
  static constexpr qint64 kIdleReleaseMs = 120000;

 private:
  const Tesseract* library() {
    std::call_once(libraryOpened_, [this] { library_ = openTesseract(libraryFile_); });
    return library_;
  }

  // Recognises the whole image, or with a point only the text line nearest it: the
  // layout analysis finds the line boxes without recognising anything, then only
  // that line is read.
  QList<TextObservation> run(const QImage& source, const QStringList& languages, std::optional<QPointF> point) {
    std::shared_ptr<Engine> engine = engineFor(languages);
    if (!engine || source.isNull()) return {};
    const Tesseract* library = this->library();
    if (!library) return {};
    engine->lastUse = clock_.elapsed();
    scheduleRelease();
    engine->initialise(library);
    if (!engine->ok) return {};
    const Tesseract& tess = *engine->tess;

    QImage image = source.convertToFormat(QImage::Format_Grayscale8);
    // Light text on a dark background: the models read dark on light, and
    // Tesseract's own retry of inverted lines doubles the time.
    if (meanLevel(image) < 128) image.invertPixels();
    const double density = source.devicePixelRatio();
    if (density < kMinimumPixelsPerPoint) {
      const double factor = kMinimumPixelsPerPoint / density;
      image = image.scaled(qRound(image.width() * factor), qRound(image.height() * factor), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    }
    const double w = image.width(), h = image.height();

    std::lock_guard lock(engine->mutex);
    TessBaseAPI* api = engine->api;
    tess.TessBaseAPISetImage(api, image.constBits(), image.width(), image.height(), 1,
                             static_cast<int>(image.bytesPerLine()));
    tess.TessBaseAPISetSourceResolution(api, 144);
    if (point) {
      const QPointF at(point->x() * w, (1.0 - point->y()) * h);  // pixels, top-left origin
      std::optional<QRect> nearest;
      double best = 0;
      const std::unique_ptr<TessPageIterator, decltype(tess.TessPageIteratorDelete)> layout(
          tess.TessBaseAPIAnalyseLayout(api), tess.TessPageIteratorDelete);
      if (layout && !empty(tess, layout.get(), tesseract::RIL_TEXTLINE)) {
        do {
          int l, t, r, b;
          if (!tess.TessPageIteratorBoundingBox(layout.get(), tesseract::RIL_TEXTLINE, &l, &t, &r, &b)) continue;
          const double dx = std::max({double(l) - at.x(), 0.0, at.x() - r});
          const double dy = std::max({double(t) - at.y(), 0.0, at.y() - b});
          const double d = std::hypot(dx, dy);
          if (!nearest || d < best) {
            nearest = QRect(QPoint(l, t), QPoint(r, b));
            best = d;
          }
        } while (tess.TessPageIteratorNext(layout.get(), tesseract::RIL_TEXTLINE));
      }
      if (!nearest) {
        tess.TessBaseAPIClear(api);
        return {};
      }
      // A margin keeps the glyphs' edges, which the layout boxes cut close.
      const QRect line = nearest->adjusted(-6, -6, 6, 6).intersected(QRect(0, 0, image.width(), image.height()));
      tess.TessBaseAPISetRectangle(api, line.x(), line.y(), line.width(), line.height());
    }
    QList<TextObservation> out;
    if (tess.TessBaseAPIRecognize(api, nullptr) == 0) {
      const std::unique_ptr<TessResultIterator, decltype(tess.TessResultIteratorDelete)> it(
          tess.TessBaseAPIGetIterator(api), tess.TessResultIteratorDelete);
      // The result iterator seen as a page iterator, for its boxes and positions.
      const TessPageIterator* page = it ? tess.TessResultIteratorGetPageIteratorConst(it.get()) : nullptr;
      const auto normalised = [&](int l, int t, int r, int b) {
        return QRectF(l / w, 1.0 - b / h, (r - l) / w, (b - t) / h);
      };
      if (it && !empty(tess, page, tesseract::RIL_WORD)) {
        do {
          const std::unique_ptr<char, decltype(tess.TessDeleteText)> text(
              tess.TessResultIteratorGetUTF8Text(it.get(), tesseract::RIL_WORD), tess.TessDeleteText);
          const QString word = QString::fromUtf8(text.get()).trimmed();
          int l, t, r, b;
          if (tess.TessPageIteratorIsAtBeginningOf(page, tesseract::RIL_TEXTLINE) || out.isEmpty()) {
            out.append(TextObservation{});
            if (tess.TessPageIteratorBoundingBox(page, tesseract::RIL_TEXTLINE, &l, &t, &r, &b))
              out.last().boundingBox = normalised(l, t, r, b);
          }
          if (word.isEmpty()) continue;
          TextObservation& line = out.last();
          // Chinese and Japanese come back in arbitrary character groups: join them.
          if (!line.string.isEmpty() &&
              !(isUnspacedScript(line.string.back().unicode()) && isUnspacedScript(word.front().unicode()))) {
            line.string += QLatin1Char(' ');
          }
          TextObservation::Piece piece;
          piece.start = static_cast<int>(line.string.size());
          piece.length = static_cast<int>(word.size());
          if (tess.TessPageIteratorBoundingBox(page, tesseract::RIL_WORD, &l, &t, &r, &b))
            piece.box = normalised(l, t, r, b);
          line.string += word;
          line.pieces.append(piece);
        } while (tess.TessResultIteratorNext(it.get(), tesseract::RIL_WORD));
      }
    }
    tess.TessBaseAPIClear(api);
    out.removeIf([](const TextObservation& o) { return o.string.isEmpty(); });
    return out;
  }

  // What the release timer reaches on the application's thread: the recogniser
  // while it lives (its own recognisers may go before the application does).
  struct Release {
    std::mutex mutex;
    TesseractTextRecognizer* owner = nullptr;
    QTimer* timer = nullptr;  // on the application's thread
  };

  // Runs the release check on the application's thread, kIdleReleaseMs after the last use.
  void scheduleRelease() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [release = release_, app] {
          if (!release->timer) {
            release->timer = new QTimer(app);
            release->timer->setSingleShot(true);
            QObject::connect(release->timer, &QTimer::timeout, app, [release] {
              std::lock_guard lock(release->mutex);
              if (release->owner) release->owner->releaseIdle();
            });
          }
          release->timer->start(int(kIdleReleaseMs));
        },
        Qt::QueuedConnection);
  }

  void releaseIdle() {
    const qint64 now = clock_.elapsed();
    bool released = false;
    {
      std::lock_guard lock(mutex_);
      // An engine a recognition still holds is not released under it.
      for (auto it = engines_.begin(); it != engines_.end();) {
        if (it.value().use_count() == 1 && now - it.value()->lastUse >= kIdleReleaseMs) {
          it = engines_.erase(it);
          released = true;
        } else {
          ++it;
        }
      }
    }
    if (released) returnFreedMemorySoon();
  }


  std::shared_ptr<Engine> engineFor(const QStringList& languages) {
    const QString set = languageSet(languages);
    if (set.isEmpty()) return nullptr;
    std::lock_guard lock(mutex_);
    std::shared_ptr<Engine>& e = engines_[set];
    if (!e) e = std::make_shared<Engine>(set);
    return e;
  }

 private:
  const QString libraryFile_;
  std::once_flag libraryOpened_;
  const Tesseract* library_ = nullptr;
  std::mutex mutex_;
  QHash<QString, std::shared_ptr<Engine>> engines_;
  QThreadPool pool_;
  QElapsedTimer clock_ = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  const std::shared_ptr<Release> release_ = [this] {
    auto r = std::make_shared<Release>();
    r->owner = this;
    return r;
  }();
};

}  // namespace

std::unique_ptr<TextRecognizer> tesseractTextRecognizer(const QString& libraryFile) {
  return std::make_unique<TesseractTextRecognizer>(libraryFile);
}

TextRecognizer& sharedTextRecognizer() {
  // Never destroyed: engines are deleted through the library, whose own static
  // objects, made when it was opened, go before this one would at exit. The
  // application object's end releases them while the library is whole.
  static TesseractTextRecognizer* recognizer = new TesseractTextRecognizer(QStringLiteral(GLOSSMERE_TESSERACT_LIBRARY));
  static const bool registered = [] {
    if (QCoreApplication::instance()) qAddPostRoutine([] { sharedTextRecognizer().shutDown(); });
    return true;
  }();
  (void)registered;
  return *recognizer;
}

}  // namespace gm
