#pragma once

#include <QList>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/speech/SpeechSynthesizer.h"

namespace gm {

// One installed eSpeak NG voice: its identifier (the voice file, "gmw/de") and
// the languages it speaks with their priorities (lower is better).
struct EspeakVoiceInfo {
  QString identifier;
  QList<std::pair<int, QString>> languages;
};

// Picks the voice for a speech locale from a voice list: an exact language match
// first, then the locale's language, then a dialect of it; the engine's
// priorities break ties. Chinese locales take the Mandarin voice and its pinyin
// voice for readings, Japanese its own voice for hiragana readings. MBROLA
// voices are skipped: their diphone data is not part of eSpeak NG.
std::optional<SpeechVoice> chooseEspeakVoice(const QList<EspeakVoiceInfo>& voices, const QString& locale);

// What the engine is given for an utterance: the reading with the reading voice
// when there is both, else the text with the ordinary voice.
std::pair<QString, QString> espeakInput(const SpeechUtterance& utterance);  // (voice, text)

// Synthesised speech: signed 16-bit mono samples.
struct SynthesizedSpeech {
  QVector<qint16> samples;
  int sampleRate = 0;
};

// The process's eSpeak NG library, opened and initialised on first use for
// synthesis into memory. eSpeak keeps global state, so every call is serialised
// here; a call that synthesises takes as long as the synthesis and belongs on a
// worker thread.
class EspeakEngine {
 public:
  // The engine on the system's eSpeak NG library (GLOSSMERE_ESPEAK_LIBRARY).
  static EspeakEngine& instance();

  // An engine on the eSpeak NG library in `libraryFile`. eSpeak's state is global:
  // only instance() may initialise it; this is for a library that cannot be
  // opened (or lacks a function), which leaves the engine unavailable.
  explicit EspeakEngine(const QString& libraryFile);
  ~EspeakEngine();

  // False (with `error()` saying why) when the library or its data could not be loaded.
  bool available() const { return sampleRate_ > 0; }
  QString error() const { return error_; }
  int sampleRate() const { return sampleRate_; }
  const QList<EspeakVoiceInfo>& voices() const { return voices_; }

  // Synthesises `text` with the voice, handing each block of samples to `sink`
  // as it is made; `sink` returning false ends the synthesis early. Returns an
  // error text, or none on success (also when the sink ended it).
  using SampleSink = std::function<bool(const qint16* samples, int count)>;
  std::optional<QString> synthesize(const QString& text, const QString& voiceIdentifier, const SampleSink& sink);

  // The whole utterance in memory.
  std::optional<SynthesizedSpeech> synthesizeToMemory(const QString& text, const QString& voiceIdentifier,
                                                      QString* error = nullptr);

 private:
  struct Library;
  std::unique_ptr<Library> library_;
  int sampleRate_ = 0;
  QString error_;
  QList<EspeakVoiceInfo> voices_;
};

}  // namespace gm
