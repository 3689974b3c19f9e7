#pragma once

#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "lookup/HoverOverlayView.h"
#include "lookup/HoverOverlayWindow.h"
#include "platform/hotkey/KeyEvent.h"
#include "platform/language/LexicalTagger.h"
#include "platform/language/TextBoundaries.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "records/Records.h"

namespace gm {

// Runs one word lookup from the hotkey press until its floating panel hides:
// places the panel at the pointer, reads the word (accessibility, then screen
// recognition when allowed), translates it, records it and shows the result.
// Stale work is dropped by the lookup generation, never cancelled.
// Main thread only.
class HoverController : public QObject {
  Q_OBJECT
 public:
  enum class LookupSource { accessibility, ocr };

  struct CachedResult {
    QString translation;
    std::optional<QString> exampleSentence;
    bool operator==(const CachedResult&) const = default;
  };

  using WordCompletion = std::function<void(std::optional<QString> word, std::optional<QString> sentence)>;
  using ImageCompletion = std::function<void(std::optional<QImage>)>;

  // Everything the controller needs from the rest of the system; live() wires
  // the real pieces.
  struct Environment {
    std::function<QPointF()> mouseLocation;
    std::function<void(double x, double y, WordCompletion)> inspectWordUnderCursor;
    // The same read in two halves: the reads now, the answer (or the recognition
    // fallback) when the returned call is made. Without it the word is read when the
    // press needs it, through inspectWordUnderCursor.
    std::function<std::function<void(WordCompletion)>(double x, double y)> beginWordRead;
    std::function<bool()> screenRecordingGranted;
    std::function<void(double x, double y, ImageCompletion)> captureImageAroundCursor;
    std::function<void(std::optional<QImage>, const QString& targetLanguage, WordCompletion)> recognizeNearestWord;
    // The registered hotkey: Carbon key code and modifier mask.
    std::function<std::pair<quint32, quint32>()> currentHotkey;
    std::function<quint32(quint64 flags)> carbonModifiers;
    KeyEventMonitors* keyMonitors = nullptr;
    std::function<bool()> accessibilityTrusted;
    // Calls the function at every change of the accessibility trust flag.
    std::function<QMetaObject::Connection(QObject* context, std::function<void()>)> onAccessibilityTrustChanged;
    std::function<bool(const QString& text, const QString& targetLanguage)> looksLikeTargetLanguage;
    std::function<QCoro::Task<std::optional<LexicalClass>>(QString text, TextRange range)> lexicalClass;
    // Starts the tagger's programs ahead of the word, without waiting for them.
    std::function<void()> warmUpLexicalTagger;
    std::function<QCoro::Task<QString>(QString text, QString sourceCode, QString targetCode)> translate;
    // An example sentence of the pair follows after the pause: start what it needs now.
    std::function<void(const QString& sourceCode, const QString& targetCode)> prepareSentenceTranslation;
    std::function<std::optional<QString>()> frontmostApplicationName;
    std::function<void(const QString& source, const QString& translation, const QString& targetLanguage,
                       DetectedDirection direction)>
        recordSuccessfulLookup;
    std::function<std::unique_ptr<SpeechSynthesizer>()> makeSynthesizer;
    // The pinyin or hiragana reading of a text in a learning language ("zh-Hans", "ja"), or none.
    std::function<std::optional<QString>(const QString& text, const QString& languageCode)> readingHint;
    // The pause before an example sentence is translated.
    int examplePauseMs = 300;

    static Environment live();
  };

  static HoverController& shared();

  explicit HoverController(Environment environment, QObject* parent = nullptr);
  ~HoverController() override;

  // The word under the pointer, read before the press takes the word road so that the
  // read can overlap the selection read; startWordLookup takes it over.
  struct WordRead {
    QPointF point;
    std::function<void(WordCompletion)> deliver;
  };

  void start();
  WordRead beginWordRead();
  void startWordLookup();
  void startWordLookup(WordRead read);
  void hotkeyReleased();
  void dismissOverlay();
  void refreshEnabledState();
  void handleLookupResult(qint64 generation, std::optional<QString> word, std::optional<QString> sentence,
                          QString label, QPointF point);
  QCoro::Task<> showLookup(QString word, std::optional<QString> sentence, LookupSource source);
  void speak(const QString& text, const QString& locale);

  // Where successful word lookups are counted (the milestone counter lives above this layer).
  void setSuccessfulLookupHandler(
      std::function<void(const QString&, const QString&, const QString&, DetectedDirection)> handler) {
    env_.recordSuccessfulLookup = std::move(handler);
  }

  // State, for the application and tests.
  HoverOverlayWindow* overlayWindow() const { return overlayWindow_.get(); }
  bool isLookupOpen() const { return activeDirection_; }
  bool hotkeyHeld() const { return hotkeyHeld_; }
  qint64 lookupGeneration() const { return lookupGeneration_; }
  // Remaining interval of the safety or hold timer, none when no timer runs.
  std::optional<int> wordModeTimerIntervalMs() const;
  bool hasKeyReleaseMonitor() const { return keyReleaseMonitor_ != nullptr; }
  const QHash<QString, CachedResult>& liveTranslationCache() const { return liveTranslationCache_; }

  static QString cacheKey(DetectedDirection direction, const QString& targetLanguage, const QString& word);

 signals:
  // A card was handed to the panel (after it was measured and placed).
  void cardShown();

 private:
  // With paintNow the panel is painted before this returns.
  void showCard(const HoverOverlayView& card, bool paintNow = true);
  std::function<void()> speakAction(const QString& text, const QString& locale);
  bool isCurrent(qint64 generation, const QString& word) const;
  void rememberPartOfSpeech(const QString& key, const std::optional<QString>& partOfSpeech);
  void startTimer(double seconds, std::function<void()> action);
  void stopTimer();
  void removeKeyReleaseMonitor();
  std::optional<QString> storedTargetLanguageCode() const;

  Environment env_;
  std::unique_ptr<HoverOverlayWindow> overlayWindow_;
  bool activeDirection_ = false;
  QList<QMetaObject::Connection> cancellables_;
  std::unique_ptr<QTimer> wordModeTimer_;
  std::optional<double> lookupStartTime_;
  bool hotkeyHeld_ = false;
  std::unique_ptr<SpeechSynthesizer> synthesizer_;
  std::unique_ptr<KeyEventMonitor> keyReleaseMonitor_;
  std::optional<QString> lastLoggedText_;
  qint64 lookupGeneration_ = 0;
  std::optional<QString> currentWord_;
  QHash<QString, CachedResult> liveTranslationCache_;
  // Part of speech by tagged text and word.
  QHash<QString, std::optional<QString>> partOfSpeechMemo_;
  // Whether a word reads as the learning language, by language and word.
  QHash<QString, bool> directionMemo_;
};

}  // namespace gm
