#pragma once

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/speech/SpeechSynthesizer.h"

namespace gm {

// Speech on eSpeak NG, played through the desktop's sound server. One worker
// thread synthesises and plays; the main thread only hands it the latest
// utterance, so a new one (or a stop) takes over within one block of sound.
// Neither library is opened before it is needed: eSpeak NG on prepare(), the
// first voice asked for or the first utterance, the sound-server client on the
// first utterance.
class EspeakSpeechSynthesizer : public SpeechSynthesizer {
  Q_OBJECT
 public:
  explicit EspeakSpeechSynthesizer(QObject* parent = nullptr);
  // Playing through the sound-server client library in `soundLibraryFile`
  // (libpulse-simple's file name) instead of the system's.
  explicit EspeakSpeechSynthesizer(const QString& soundLibraryFile, QObject* parent = nullptr);
  ~EspeakSpeechSynthesizer() override;

  std::optional<SpeechVoice> voiceWithLanguage(const QString& locale) const override;
  void stopSpeaking() override;
  void speak(const SpeechUtterance& utterance) override;
  void prepare() override;

 private:
  struct Request {
    quint64 generation = 0;
    QString voice;
    QString text;
  };
  void run();
  void play(const Request& request);
  void report(quint64 generation, std::optional<QString> failure);

  QString soundLibraryFile_;
  QByteArray clientName_;  // how the sound server lists this program
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Request> pending_;
  bool prepare_ = false;  // the worker is to open the engine
  std::atomic<bool> prepared_{false};
  bool quit_ = false;
  // Raised by every speak and stop; the utterance of an older generation ends.
  std::atomic<quint64> generation_{0};
  std::thread worker_;
};

}  // namespace gm
