#include <QHash>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <QtConcurrent>
#include <memory>
#include <mutex>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "platform/core/FreedMemory.h"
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

// One initialised engine per language set. The API object is not reentrant,
// so recognitions with the same set take turns.
struct Engine {
  explicit Engine(QString set) : languages(std::move(set)) {}
  QString languages;
  std::once_flag initialised;
  bool ok = false;
  std::mutex mutex;
  tesseract::TessBaseAPI api;
  std::atomic<qint64> lastUse{0};  // monotonic milliseconds

  void initialise() {
    std::call_once(initialised, [this] {
      ok = api.Init(nullptr, languages.toUtf8().constData(), tesseract::OEM_LSTM_ONLY) == 0;
      if (ok) {
        api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        api.SetVariable("debug_file", "/dev/null");
      }
    });
  }
};

class TesseractTextRecognizer final : public TextRecognizer {
 public:
  TesseractTextRecognizer() { pool_.setMaxThreadCount(2); }

  void prepare(const QStringList& languages) override {
    std::shared_ptr<Engine> engine = engineFor(languages);
    if (!engine) return;
    engine->lastUse = clock_.elapsed();
    scheduleRelease();
    (void)QtConcurrent::run(&pool_, [engine] { engine->initialise(); });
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
  // Recognises the whole image, or with a point only the text line nearest it: the
  // layout analysis finds the line boxes without recognising anything, then only
  // that line is read.
  QList<TextObservation> run(const QImage& source, const QStringList& languages, std::optional<QPointF> point) {
    std::shared_ptr<Engine> engine = engineFor(languages);
    if (!engine || source.isNull()) return {};
    engine->lastUse = clock_.elapsed();
    scheduleRelease();
    engine->initialise();
    if (!engine->ok) return {};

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
    tesseract::TessBaseAPI& api = engine->api;
    api.SetImage(image.constBits(), image.width(), image.height(), 1, static_cast<int>(image.bytesPerLine()));
    api.SetSourceResolution(144);
    if (point) {
      const QPointF at(point->x() * w, (1.0 - point->y()) * h);  // pixels, top-left origin
      std::optional<QRect> nearest;
      double best = 0;
      std::unique_ptr<tesseract::PageIterator> layout(api.AnalyseLayout());
      if (layout && !layout->Empty(tesseract::RIL_TEXTLINE)) {
        do {
          int l, t, r, b;
          if (!layout->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b)) continue;
          const double dx = std::max({double(l) - at.x(), 0.0, at.x() - r});
          const double dy = std::max({double(t) - at.y(), 0.0, at.y() - b});
          const double d = std::hypot(dx, dy);
          if (!nearest || d < best) {
            nearest = QRect(QPoint(l, t), QPoint(r, b));
            best = d;
          }
        } while (layout->Next(tesseract::RIL_TEXTLINE));
      }
      if (!nearest) {
        api.Clear();
        return {};
      }
      // A margin keeps the glyphs' edges, which the layout boxes cut close.
      const QRect line = nearest->adjusted(-6, -6, 6, 6).intersected(QRect(0, 0, image.width(), image.height()));
      api.SetRectangle(line.x(), line.y(), line.width(), line.height());
    }
    QList<TextObservation> out;
    if (api.Recognize(nullptr) == 0) {
      std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
      const auto normalised = [&](int l, int t, int r, int b) {
        return QRectF(l / w, 1.0 - b / h, (r - l) / w, (b - t) / h);
      };
      if (it && !it->Empty(tesseract::RIL_WORD)) {
        do {
          std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
          const QString word = QString::fromUtf8(text.get()).trimmed();
          int l, t, r, b;
          if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || out.isEmpty()) {
            out.append(TextObservation{});
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b)) out.last().boundingBox = normalised(l, t, r, b);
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
          if (it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b)) piece.box = normalised(l, t, r, b);
          line.string += word;
          line.pieces.append(piece);
        } while (it->Next(tesseract::RIL_WORD));
      }
    }
    api.Clear();
    out.removeIf([](const TextObservation& o) { return o.string.isEmpty(); });
    return out;
  }

  // Runs the release check on the application's thread, kIdleReleaseMs after the last use.
  void scheduleRelease() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [this, app] {
          if (!releaseTimer_) {
            releaseTimer_ = new QTimer(app);
            releaseTimer_->setSingleShot(true);
            QObject::connect(releaseTimer_, &QTimer::timeout, app, [this] { releaseIdle(); });
          }
          releaseTimer_->start(int(kIdleReleaseMs));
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
  std::mutex mutex_;
  QHash<QString, std::shared_ptr<Engine>> engines_;
  QThreadPool pool_;
  QElapsedTimer clock_ = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  QTimer* releaseTimer_ = nullptr;  // on the application's thread
};

}  // namespace

TextRecognizer& sharedTextRecognizer() {
  static TesseractTextRecognizer recognizer;
  static const bool registered = [] {
    if (QCoreApplication::instance()) qAddPostRoutine([] { sharedTextRecognizer().shutDown(); });
    return true;
  }();
  (void)registered;
  return recognizer;
}

}  // namespace gm
