// Speech synthesis into memory: mapping the libraries and the engine's start-up
// (each paid once, on first use) and one word, as the pronunciation button makes
// it before playing.
#include <benchmark/benchmark.h>

#include "platform/core/RuntimeLibrary.h"
#include "platform/speech/EspeakEngine.h"

using namespace gm;

namespace {

// Mapping a library: eSpeak NG on the first voice asked for, the sound-server
// client on the first utterance. Runs first, so the engine start-up below is
// measured without it.
void BM_LibraryOpen(benchmark::State& state, const char* file) {
  for (auto _ : state) {
    RuntimeLibrary library{QString::fromLatin1(file)};
    if (!library.ok()) state.SkipWithError(library.error().toStdString().c_str());
  }
}
BENCHMARK_CAPTURE(BM_LibraryOpen, espeak, GLOSSMERE_ESPEAK_LIBRARY)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibraryOpen, pulse_simple, GLOSSMERE_PULSE_SIMPLE_LIBRARY)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_EngineStartup(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(EspeakEngine::instance().available());
}
// A single iteration, because only the first use of the shared engine pays for the start-up;
// further ones would average in calls that find it running.
BENCHMARK(BM_EngineStartup)->Iterations(1)->Unit(benchmark::kMillisecond);

// The voice list is fetched before the loop, so the time is that of the choice alone.
void BM_VoiceLookup(benchmark::State& state) {
  const auto& voices = EspeakEngine::instance().voices();
  for (auto _ : state) benchmark::DoNotOptimize(chooseEspeakVoice(voices, QStringLiteral("pt-BR")));
}
BENCHMARK(BM_VoiceLookup)->Unit(benchmark::kMicrosecond);

void BM_SynthesizeWord(benchmark::State& state, const char* locale, const char* text) {
  EspeakEngine& engine = EspeakEngine::instance();
  const auto voice = chooseEspeakVoice(engine.voices(), QString::fromLatin1(locale));
  if (!voice) {
    state.SkipWithError("no voice");
    return;
  }
  // Prepared once outside the loop: the timed part is synthesis only, without choosing a voice or
  // building the input.
  const auto [id, spoken] = espeakInput({QString::fromUtf8(text), *voice, QString::fromUtf8(text)});
  qint64 samples = 0;
  for (auto _ : state) {
    auto speech = engine.synthesizeToMemory(spoken, id);
    if (!speech) {
      state.SkipWithError("synthesis failed");
      return;
    }
    samples = speech->samples.size();
  }
  // Length of the audio from the last iteration, to set against the time taken: 11025 samples at a
  // rate of 22050 would give 500 ms.
  state.counters["audio_ms"] = samples * 1000.0 / engine.sampleRate();
}
BENCHMARK_CAPTURE(BM_SynthesizeWord, french, "fr-FR", "chat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SynthesizeWord, pinyin, "zh-CN", "māo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SynthesizeWord, russian, "ru-RU", "кошка")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
