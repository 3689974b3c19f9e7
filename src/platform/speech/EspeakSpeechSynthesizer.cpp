/*
 * Speaks utterances on one worker thread that synthesises with eSpeak NG and writes the samples to
 * a PulseAudio stream. The main thread leaves a request in a single slot and raises a generation
 * counter; run() takes the request and play() compares its generation at each step to notice that
 * it was superseded. Results return to the object's own thread as queued calls, which emit the
 * signals. The mutex covers the slot and the flags beside it, while the generation is atomic so
 * that playback can read it without the lock.
 */
#include "platform/speech/EspeakSpeechSynthesizer.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <chrono>
#include <memory>
#include <utility>

#include "platform/core/Log.h"
#include "platform/core/RuntimeLibrary.h"
#include "platform/speech/EspeakEngine.h"

namespace gm {
namespace {

// Small server buffer, so a stop or a new word cuts the sound off quickly.
constexpr int kBufferMilliseconds = 100;

// The sound-server client's functions, typed by its headers: the simple API of
// libpulse-simple and the error texts of libpulse.
struct PulseApi {
  PulseApi(const QString& simpleFile, const QString& pulseFile) : simple(simpleFile), pulse(pulseFile) {
    // The first missing function ends the resolving; its library's error names it.
    static_cast<void>(GM_RESOLVE(simple, *this, pa_simple_new) && GM_RESOLVE(simple, *this, pa_simple_free) &&
                      GM_RESOLVE(simple, *this, pa_simple_write) && GM_RESOLVE(simple, *this, pa_simple_flush) &&
                      GM_RESOLVE(simple, *this, pa_simple_get_latency) && GM_RESOLVE(pulse, *this, pa_strerror));
  }
  // The simple library is asked first, because a failure there ends the resolving before
  // pa_strerror is tried.
  std::optional<QString> error() const {
    if (!simple.ok()) return simple.error();
    if (!pulse.ok()) return pulse.error();
    return std::nullopt;
  }

  RuntimeLibrary simple;
  RuntimeLibrary pulse;
  decltype(&::pa_simple_new) pa_simple_new = nullptr;
  decltype(&::pa_simple_free) pa_simple_free = nullptr;
  decltype(&::pa_simple_write) pa_simple_write = nullptr;
  decltype(&::pa_simple_flush) pa_simple_flush = nullptr;
  decltype(&::pa_simple_get_latency) pa_simple_get_latency = nullptr;
  decltype(&::pa_strerror) pa_strerror = nullptr;
};

// Opened once per process (per file name), on the first utterance.
const PulseApi& pulseApi(const QString& simpleFile) {
  static std::mutex mutex;
  // The shared_ptr keeps each PulseApi at a fixed address when the hash grows, so the returned
  // references stay valid. A failed opening is kept as well and not tried again.
  static QHash<QString, std::shared_ptr<const PulseApi>> opened;
  std::lock_guard lock(mutex);
  auto& api = opened[simpleFile];
  if (!api) api = std::make_shared<const PulseApi>(simpleFile, QStringLiteral(GLOSSMERE_PULSE_LIBRARY));
  return *api;
}

// Owns one playback stream for one utterance. The other calls need a successful open() first, as
// they pass stream_ on unchecked.
class PulseStream {
 public:
  explicit PulseStream(const PulseApi& api) : api_(api) {}
  ~PulseStream() {
    // Freeing does not wait for buffered sound, which is why play() waits for the end itself.
    if (stream_) api_.pa_simple_free(stream_);
  }
  std::optional<QString> open(int sampleRate, const QByteArray& client) {
    if (const auto failure = api_.error()) return QStringLiteral("no sound server library: %1").arg(*failure);
    pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(sampleRate), 1};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    // In bytes, two per mono sample: at 22050 Hz this is 22050 * 2 * 100 / 1000 = 4410 bytes, or
    // 2205 samples.
    attr.tlength = static_cast<uint32_t>(sampleRate * 2 * kBufferMilliseconds / 1000);
    attr.prebuf = 0;  // play from the first block: synthesis runs far ahead of the sound
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    int err = 0;
    stream_ = api_.pa_simple_new(nullptr, client.constData(), PA_STREAM_PLAYBACK,
                                 nullptr, "Pronunciation", &spec, nullptr, &attr, &err);
    if (!stream_) return QStringLiteral("no sound server: %1").arg(QString::fromUtf8(api_.pa_strerror(err)));
    return std::nullopt;
  }
  // Blocks while the server's buffer is full, which holds the synthesis to the pace of the sound.
  bool write(const qint16* samples, int count) {
    int err = 0;
    return api_.pa_simple_write(stream_, samples, static_cast<size_t>(count) * sizeof(qint16), &err) == 0;
  }
  void flush() {
    int err = 0;
    api_.pa_simple_flush(stream_, &err);
  }
  // Microseconds of written sound not yet heard, or none on a broken stream.
  std::optional<pa_usec_t> latency() {
    int err = 0;
    const pa_usec_t usec = api_.pa_simple_get_latency(stream_, &err);
    // The error code decides, since a latency of zero is a valid answer.
    if (err != 0) return std::nullopt;
    return usec;
  }

 private:
  const PulseApi& api_;
  pa_simple* stream_ = nullptr;
};

}  // namespace

EspeakSpeechSynthesizer::EspeakSpeechSynthesizer(QObject* parent)
    : EspeakSpeechSynthesizer(QStringLiteral(GLOSSMERE_PULSE_SIMPLE_LIBRARY), parent) {}

EspeakSpeechSynthesizer::EspeakSpeechSynthesizer(const QString& soundLibraryFile, QObject* parent)
    : SpeechSynthesizer(parent),
      soundLibraryFile_(soundLibraryFile),
      clientName_(QCoreApplication::applicationName().toUtf8()) {
  if (clientName_.isEmpty()) clientName_ = QByteArrayLiteral("Glossmere");
  // Started last, when the members that run() uses are ready.
  worker_ = std::thread([this] { run(); });
}

EspeakSpeechSynthesizer::~EspeakSpeechSynthesizer() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    pending_.reset();
    // Makes a playing utterance end early, so that the join below does not wait for its whole
    // text.
    ++generation_;
  }
  wake_.notify_all();
  worker_.join();
}

std::optional<SpeechVoice> EspeakSpeechSynthesizer::voiceWithLanguage(const QString& locale) const {
  const EspeakEngine& engine = EspeakEngine::instance();
  if (!engine.available()) return std::nullopt;
  // Read without a lock: the voice list is filled in the engine's constructor and not changed
  // afterwards.
  return chooseEspeakVoice(engine.voices(), locale);
}

void EspeakSpeechSynthesizer::stopSpeaking() {
  {
    std::lock_guard lock(mutex_);
    pending_.reset();
    // Raised under the lock although it is atomic, so that the slot and the generation change
    // together.
    ++generation_;
  }
  wake_.notify_all();
}

void EspeakSpeechSynthesizer::speak(const SpeechUtterance& utterance) {
  const auto [voice, text] = espeakInput(utterance);
  {
    std::lock_guard lock(mutex_);
    // Overwrites a request not yet taken: if 2 and 3 arrive while 1 is playing, only 3 is played
    // next.
    pending_ = Request{++generation_, voice, text};
  }
  wake_.notify_all();
}

void EspeakSpeechSynthesizer::prepare() {
  if (prepared_.load()) return;
  {
    std::lock_guard lock(mutex_);
    prepare_ = true;
  }
  wake_.notify_all();
}

void EspeakSpeechSynthesizer::run() {
  for (;;) {
    std::optional<Request> request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || pending_.has_value() || prepare_; });
      if (quit_) return;
      // Cleared even when a request is taken too, because play() opens the engine itself.
      prepare_ = false;
      // The exchange empties the slot; a plain move would leave the optional engaged and the wait
      // would return at once.
      request = std::exchange(pending_, std::nullopt);
    }
    if (request) {
      play(*request);
    } else {
      // Opened here, so its start-up (library and data, about 8 ms) is not paid on the main thread.
      EspeakEngine::instance();
      prepared_ = true;
    }
  }
}

void EspeakSpeechSynthesizer::play(const Request& request) {
  const auto current = [this, &request] { return generation_.load() == request.generation; };
  EspeakEngine& engine = EspeakEngine::instance();
  if (!engine.available()) return report(request.generation, engine.error());

  PulseStream stream(pulseApi(soundLibraryFile_));
  if (auto failure = stream.open(engine.sampleRate(), clientName_)) return report(request.generation, failure);
  if (!current()) return;

  // Tells a failed write from a superseded utterance: the sink returns false for both, and
  // synthesize reports neither as an error.
  bool broken = false;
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
  // An unknown latency counts as zero, so the utterance then finishes without a wait.
  const auto left = stream.latency();
  const auto heard = Clock::now() + std::chrono::microseconds(left.value_or(0));
  while (current() && Clock::now() < heard) {
    // Short naps let a stop be noticed within about 20 ms: 50 ms of remaining sound is slept as
    // 20, 20 and 10.
    std::this_thread::sleep_for(std::min<Clock::duration>(heard - Clock::now(), std::chrono::milliseconds(20)));
  }
  if (!current()) {
    // Drops the sound still buffered. Nothing is reported, as a newer speak or stop has taken
    // over.
    stream.flush();
    return;
  }
  report(request.generation, std::nullopt);
}

void EspeakSpeechSynthesizer::report(quint64 generation, std::optional<QString> failure) {
  // Made while the object surely exists, since the destructor joins the worker before any member
  // goes.
  QPointer<EspeakSpeechSynthesizer> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, generation, failure] {
        if (!self) return;
        if (failure) {
          logLine(QStringLiteral("[EspeakSpeechSynthesizer] Could not speak: %1").arg(*failure));
          emit self->speakingFailed(*failure);
        } else if (self->generation_.load() == generation) {
          // Compared again on delivery, because a speak or stop may have come after the call was
          // queued.
          emit self->finishedSpeaking();
        }
      },
      Qt::QueuedConnection);
}

}  // namespace gm
