/*
 * Speaks on one worker thread, from eSpeak's samples to a PulseAudio stream. A new utterance goes
 * into a single slot under the mutex and raises the generation counter; the worker takes it, opens
 * a stream and writes blocks as they are made. Before each block it compares its generation with
 * the counter, so a newer utterance or a stop ends the old one. Outcomes are queued back to the
 * object's own thread, where the signals are emitted.
 */
#include "platform/speech/EspeakSpeechSynthesizer.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <QCoreApplication>
#include <QPointer>
#include <chrono>

#include "platform/core/Log.h"
#include "platform/speech/EspeakEngine.h"

namespace gm {
namespace {

// Small server buffer, so a stop or a new word cuts the sound off quickly.
constexpr int kBufferMilliseconds = 100;

// One playback stream, closed on destruction. open() must succeed before the other methods are
// called, as they use the stream unchecked.
class PulseStream {
 public:
  ~PulseStream() {
    if (stream_) pa_simple_free(stream_);
  }
  std::optional<QString> open(int sampleRate, const QByteArray& client) {
    pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(sampleRate), 1};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    // In bytes, at two per mono sample: 22050 Hz gives 22050 * 2 * 100 / 1000 = 4410.
    attr.tlength = static_cast<uint32_t>(sampleRate * 2 * kBufferMilliseconds / 1000);
    attr.prebuf = 0;  // play from the first block: synthesis runs far ahead of the sound
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    int err = 0;
    stream_ = pa_simple_new(nullptr, client.constData(), PA_STREAM_PLAYBACK,
                            nullptr, "Pronunciation", &spec, nullptr, &attr, &err);
    if (!stream_) return QStringLiteral("no sound server: %1").arg(QString::fromUtf8(pa_strerror(err)));
    return std::nullopt;
  }
  // Blocks while the server's buffer is full, which holds the synthesis back to the pace of the
  // sound.
  bool write(const qint16* samples, int count) {
    int err = 0;
    return pa_simple_write(stream_, samples, static_cast<size_t>(count) * sizeof(qint16), &err) == 0;
  }
  void flush() {
    int err = 0;
    pa_simple_flush(stream_, &err);
  }
  // Microseconds of written sound not yet heard, or none on a broken stream.
  std::optional<pa_usec_t> latency() {
    int err = 0;
    const pa_usec_t usec = pa_simple_get_latency(stream_, &err);
    if (err != 0) return std::nullopt;
    return usec;
  }

 private:
  pa_simple* stream_ = nullptr;
};

}  // namespace

EspeakSpeechSynthesizer::EspeakSpeechSynthesizer(QObject* parent)
    : SpeechSynthesizer(parent), clientName_(QCoreApplication::applicationName().toUtf8()) {
  if (clientName_.isEmpty()) clientName_ = QByteArrayLiteral("Glossmere");
  // Started once clientName_ has its final value, because the worker reads it without a lock.
  worker_ = std::thread([this] { run(); });
}

EspeakSpeechSynthesizer::~EspeakSpeechSynthesizer() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    pending_.reset();
    // Clearing the slot stops only a request not yet taken; the raised counter also ends the one
    // being played, which the join below waits for.
    ++generation_;
  }
  wake_.notify_all();
  worker_.join();
}

std::optional<SpeechVoice> EspeakSpeechSynthesizer::voiceWithLanguage(const QString& locale) const {
  // If the worker is still loading the engine, this waits until it has finished.
  const EspeakEngine& engine = EspeakEngine::instance();
  if (!engine.available()) return std::nullopt;
  return chooseEspeakVoice(engine.voices(), locale);
}

void EspeakSpeechSynthesizer::stopSpeaking() {
  {
    std::lock_guard lock(mutex_);
    pending_.reset();
    ++generation_;
  }
  wake_.notify_all();
}

void EspeakSpeechSynthesizer::speak(const SpeechUtterance& utterance) {
  const auto [voice, text] = espeakInput(utterance);
  {
    std::lock_guard lock(mutex_);
    // Overwrites a request the worker has not taken: of three quick words, the second may be
    // skipped. The number is drawn under the same lock that fills the slot, so the slot holds the
    // newest one.
    pending_ = Request{++generation_, voice, text};
  }
  wake_.notify_all();
}

void EspeakSpeechSynthesizer::run() {
  // Load the engine here, so its start-up (about 10 ms) is not paid on the main thread.
  EspeakEngine::instance();
  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || pending_.has_value(); });
      if (quit_) return;
      request = *pending_;
      pending_.reset();
    }
    // Played outside the lock, so speaking or stopping does not wait for the sound.
    play(request);
  }
}

void EspeakSpeechSynthesizer::play(const Request& request) {
  const auto current = [this, &request] { return generation_.load() == request.generation; };
  EspeakEngine& engine = EspeakEngine::instance();
  if (!engine.available()) return report(request.generation, engine.error());

  PulseStream stream;
  if (auto failure = stream.open(engine.sampleRate(), clientName_)) return report(request.generation, failure);
  // Opening the stream takes time, and the utterance may have been superseded meanwhile.
  if (!current()) return;

  bool broken = false;
  // A declining sink is not an error to the engine, so the flag is what tells a broken stream from
  // a superseded utterance.
  const auto failure = engine.synthesize(request.text, request.voice, [&](const qint16* s, int n) {
    if (!current()) return false;
    if (!stream.write(s, n)) {
      broken = true;
      return false;
    }
    return true;
  });
  if (failure) return report(request.generation, failure);
  if (broken) return report(request.generation, QStringLiteral("the sound server closed the stream"));

  // Let the buffered end play out, unless the utterance is superseded meanwhile.
  // The latency now (buffer plus device) is when the last sample will be heard.
  using Clock = std::chrono::steady_clock;
  const auto left = stream.latency();
  // An unreadable latency counts as zero, so there is no wait.
  const auto heard = Clock::now() + std::chrono::microseconds(left.value_or(0));
  while (current() && Clock::now() < heard) {
    // Short naps let a stop be noticed within about 20 ms; 90 ms left is slept as four naps of 20
    // and one of 10.
    std::this_thread::sleep_for(std::min<Clock::duration>(heard - Clock::now(), std::chrono::milliseconds(20)));
  }
  // An utterance cut off during synthesis arrives here too; the flush drops its buffered sound.
  if (!current()) {
    stream.flush();
    return;
  }
  report(request.generation, std::nullopt);
}

// Called on the worker. The queued call runs in the object's thread, where the generation is
// compared again: a stop issued after queueing still suppresses finishedSpeaking. Failures are
// passed on whatever the generation.
void EspeakSpeechSynthesizer::report(quint64 generation, std::optional<QString> failure) {
  QPointer<EspeakSpeechSynthesizer> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, generation, failure] {
        if (!self) return;
        if (failure) {
          logLine(QStringLiteral("[EspeakSpeechSynthesizer] Could not speak: %1").arg(*failure));
          emit self->speakingFailed(*failure);
        } else if (self->generation_.load() == generation) {
          emit self->finishedSpeaking();
        }
      },
      Qt::QueuedConnection);
}

}  // namespace gm
