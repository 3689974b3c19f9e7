#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>
#include <memory>
#include <mutex>

#include "lookup/ScreenTextRecognizer.h"
#include "platform/core/UserDefaults.h"
#include "platform/language/TextcatLanguageRecognizer.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/language/SpellChecker.h"

namespace gm::ScreenTextRecognizer {
namespace {

// Correction state used only by recognition workers, one at a time. Spelling is the
// process's shared checker (it locks per call): a copy of its dictionaries here would
// double their memory.
struct WorkerCorrection {
  std::mutex mutex;
  std::unique_ptr<LanguageRecognizer> recognizer;
};

WorkerCorrection& workerCorrection() {
  static WorkerCorrection w;
  return w;
}

// Made after the recogniser and the correction state, so that at exit it is
// destroyed first and waits for running recognitions before they go.
QThreadPool& recognitionPool() {
  static QThreadPool& pool = []() -> QThreadPool& {
    sharedTextRecognizer();
    workerCorrection();
    static QThreadPool p;
    p.setMaxThreadCount(2);
    // Runs before the recogniser's own shutdown (post routines run last-added first).
    if (QCoreApplication::instance()) qAddPostRoutine([] { recognitionPool().waitForDone(); });
    return p;
  }();
  return pool;
}

void ensureCorrection(WorkerCorrection& w) {
  if (!w.recognizer) w.recognizer = makeLanguageRecognizer();
}

Answer recognizeOnWorker(const QImage& image, const QString& targetLanguage) {
  // The word wanted is the one nearest the strip's centre: only its line is read.
  const QList<TextObservation> observations =
      sharedTextRecognizer().recognizeLineNear(image, recognitionLanguages(targetLanguage), QPointF(0.5, 0.5));
  WorkerCorrection& w = workerCorrection();
  std::lock_guard lock(w.mutex);
  ensureCorrection(w);
  return nearestWord(observations, targetLanguage, *w.recognizer, sharedSpellChecker());
}

QString storedTargetLanguage() {
  return UserDefaults::standard().stringForKey(QStringLiteral("targetLanguage")).value_or(QStringLiteral("ru"));
}

}  // namespace

void prepareRecognition(const QString& targetLanguage) {
  sharedTextRecognizer().prepare(recognitionLanguages(targetLanguage));
  (void)QtConcurrent::run(&recognitionPool(), [targetLanguage] {
    preloadLanguageRecognizer({QStringLiteral("en"), targetLanguage});
    WorkerCorrection& w = workerCorrection();
    std::lock_guard lock(w.mutex);
    ensureCorrection(w);
  });
}

void prepareForStoredLanguage() { prepareRecognition(storedTargetLanguage()); }

void recognizeNearestWord(std::optional<QImage> image, const QString& targetLanguage, WordCompletion completion) {
  if (!image || image->isNull()) {
    QTimer::singleShot(0, qApp, [completion = std::move(completion)] { completion(std::nullopt, std::nullopt); });
    return;
  }
  QFuture<Answer> future =
      QtConcurrent::run(&recognitionPool(), [img = *std::move(image), targetLanguage] {
        return recognizeOnWorker(img, targetLanguage);
      });
  future.then(qApp, [completion = std::move(completion)](Answer answer) {
    completion(std::move(answer.word), std::move(answer.line));
  });
}

QString correctWord(const QString& word, const QString& targetLanguage) {
  std::unique_ptr<LanguageRecognizer> recognizer = makeLanguageRecognizer();
  return correctWord(word, targetLanguage, *recognizer, sharedSpellChecker());
}

}  // namespace gm::ScreenTextRecognizer
