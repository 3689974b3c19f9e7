#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace gm {

// A voice able to speak one language.
struct SpeechVoice {
  QString locale;      // the speech locale asked for ("de-DE", "zh-CN", ...)
  QString identifier;  // the engine's voice for ordinary text
  // The engine's voice for a phonetic reading of the text (pinyin for Chinese,
  // hiragana for Japanese); empty when the language has no use for one.
  QString readingIdentifier;

  bool operator==(const SpeechVoice&) const = default;
};

// What to say. `reading` is the text's pinyin or hiragana reading where the
// caller has one: the engine cannot read Han characters, so it speaks the
// reading instead when the voice takes readings.
struct SpeechUtterance {
  QString text;
  SpeechVoice voice;
  std::optional<QString> reading;
};

// Speaks words aloud. Main-thread object; speaking never blocks the caller.
class SpeechSynthesizer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~SpeechSynthesizer() override = default;

  // The voice for a speech locale, or none when no voice speaks that language.
  virtual std::optional<SpeechVoice> voiceWithLanguage(const QString& locale) const = 0;
  // Ends the current utterance at once (its sound stops); nothing when silent.
  virtual void stopSpeaking() = 0;
  // Starts speaking and returns at once; an utterance still playing is stopped first.
  virtual void speak(const SpeechUtterance& utterance) = 0;
  // Readies the engine off the calling thread and returns at once: a press is
  // under way, and its card will ask for a voice. Nothing once it is ready.
  virtual void prepare() {}

 signals:
  // An utterance played to its end.
  void finishedSpeaking();
  // An utterance could not be spoken (no sound server, synthesis error).
  void speakingFailed(const QString& reason);
};

}  // namespace gm
