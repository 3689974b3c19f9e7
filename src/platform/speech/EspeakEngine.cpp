/*
 * Turns text into 16-bit samples with an eSpeak NG library opened at run time. The constructor
 * resolves the functions, initialises eSpeak and copies its voice list, which chooseEspeakVoice
 * ranks for a locale. synthesize then selects a voice and feeds each block through synthCallback
 * to the caller's sink. One mutex guards eSpeak across all engine objects, and a sample rate above
 * zero marks an engine ready for use.
 */
#include "platform/speech/EspeakEngine.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>

#include "platform/core/Log.h"
#include "platform/core/RuntimeLibrary.h"

namespace gm {

// The functions of eSpeak NG this engine calls, typed by its header.
struct EspeakEngine::Library {
  explicit Library(const QString& file) : library(file) {
    // The first missing function ends the resolving; the library's error names it.
    static_cast<void>(GM_RESOLVE(library, *this, espeak_Initialize) &&
                      GM_RESOLVE(library, *this, espeak_SetSynthCallback) &&
                      GM_RESOLVE(library, *this, espeak_ListVoices) &&
                      GM_RESOLVE(library, *this, espeak_SetVoiceByName) && GM_RESOLVE(library, *this, espeak_Synth));
  }
  RuntimeLibrary library;
  decltype(&::espeak_Initialize) espeak_Initialize = nullptr;
  decltype(&::espeak_SetSynthCallback) espeak_SetSynthCallback = nullptr;
  decltype(&::espeak_ListVoices) espeak_ListVoices = nullptr;
  decltype(&::espeak_SetVoiceByName) espeak_SetVoiceByName = nullptr;
  decltype(&::espeak_Synth) espeak_Synth = nullptr;
};

namespace {

// Shared by all engines, since eSpeak's state belongs to the process. It is not recursive, so a
// sink must not call back into synthesize.
std::mutex& engineMutex() {
  static std::mutex m;
  return m;
}

// The sink of the synthesis in progress; eSpeak's callback has no closure of its own.
struct SynthesisContext {
  const EspeakEngine::SampleSink* sink = nullptr;
  bool stopped = false;
};

// Runs inside espeak_Synth on the synthesising thread; returning 0 continues and 1 aborts. The
// context arrives through the events, as the last argument of espeak_Synth.
int synthCallback(short* wav, int count, espeak_EVENT* events) {
  auto* ctx = events ? static_cast<SynthesisContext*>(events->user_data) : nullptr;
  if (!ctx) return 0;
  if (ctx->stopped) return 1;
  // eSpeak marks the end of the synthesis with a null wav, which must not reach the sink.
  if (wav && count > 0 && !(*ctx->sink)(wav, count)) {
    ctx->stopped = true;
    return 1;
  }
  return 0;
}

QList<std::pair<int, QString>> parseLanguages(const char* p) {
  // Pairs of a priority byte and a zero-terminated language, ended by a zero byte.
  QList<std::pair<int, QString>> out;
  if (!p) return out;
  while (*p) {
    // Read as unsigned, a priority stays within 1 to 255; a negative one would look like no match
    // to matchScore. The bytes 5 'd' 'e' 0 0 give {5, "de"}: the step below skips the text and its
    // zero and lands on the closing zero.
    const int priority = static_cast<unsigned char>(*p++);
    const QString language = QString::fromUtf8(p).toLower();
    p += qstrlen(p) + 1;
    out.append({priority, language});
  }
  return out;
}

// Lower is better, and -1 means no match. Priorities from parseLanguages fit in a byte, so steps
// of 1000 keep the tiers apart. For "de-at" with priority 5, a voice listing "de-at" scores 5,
// "de" 1005 and "de-ch" 2005.
int matchScore(const EspeakVoiceInfo& voice, const QString& full, const QString& primary) {
  int best = -1;
  for (const auto& [priority, language] : voice.languages) {
    int score = -1;
    if (language == full) score = priority;
    else if (language == primary) score = 1000 + priority;
    else if (language.startsWith(primary + u'-')) score = 2000 + priority;
    if (score >= 0 && (best < 0 || score < best)) best = score;
  }
  return best;
}

bool hasLanguage(const EspeakVoiceInfo& voice, const QString& language) {
  return !voice.languages.isEmpty() && voice.languages.first().second == language;
}

}  // namespace

std::optional<SpeechVoice> chooseEspeakVoice(const QList<EspeakVoiceInfo>& voices, const QString& locale) {
  QString full = locale.trimmed().toLower().replace(u'_', u'-');
  if (full.isEmpty()) return std::nullopt;
  QString primary = full.section(u'-', 0, 0);
  const bool chinese = primary == u"zh" || primary == u"cmn";
  if (chinese) {
    // eSpeak files Mandarin as "cmn"; the bare "zh" voice is an MBROLA one.
    primary = QStringLiteral("cmn");
    // The region goes too: "zh_TW" became "zh-tw" above and is now "cmn", so each Chinese locale
    // gets the same voice.
    full = primary;
  }

  const EspeakVoiceInfo* chosen = nullptr;
  int chosenScore = -1;
  for (const EspeakVoiceInfo& voice : voices) {
    if (voice.identifier.startsWith(u"mb/")) continue;
    // Reading voices speak romanisations, not the language's own script.
    if (chinese && !hasLanguage(voice, primary)) continue;
    const int score = matchScore(voice, full, primary);
    // The strict comparison keeps the earlier voice in the list when scores are equal.
    if (score >= 0 && (chosenScore < 0 || score < chosenScore)) {
      chosen = &voice;
      chosenScore = score;
    }
  }
  if (!chosen) return std::nullopt;

  // Keeps the locale as the caller spelled it, not the normalised form used for matching.
  SpeechVoice result{locale, chosen->identifier, QString()};
  if (chinese) {
    for (const EspeakVoiceInfo& voice : voices) {
      if (hasLanguage(voice, QStringLiteral("cmn-latn-pinyin"))) result.readingIdentifier = voice.identifier;
    }
  } else if (primary == u"ja") {
    result.readingIdentifier = chosen->identifier;  // the Japanese voice reads kana only
  }
  return result;
}

// A reading of blanks alone counts as none, so the text is spoken instead.
std::pair<QString, QString> espeakInput(const SpeechUtterance& utterance) {
  const SpeechVoice& v = utterance.voice;
  if (!v.readingIdentifier.isEmpty() && utterance.reading && !utterance.reading->trimmed().isEmpty()) {
    return {v.readingIdentifier, *utterance.reading};
  }
  return {v.identifier, utterance.text};
}

EspeakEngine& EspeakEngine::instance() {
  static EspeakEngine engine(QStringLiteral(GLOSSMERE_ESPEAK_LIBRARY));
  return engine;
}

// Defined here because the unique_ptr can only delete Library where that type is complete.
EspeakEngine::~EspeakEngine() = default;

EspeakEngine::EspeakEngine(const QString& libraryFile) : library_(std::make_unique<Library>(libraryFile)) {
  if (!library_->library.ok()) {
    error_ = QStringLiteral("eSpeak NG is unavailable: %1").arg(library_->library.error());
    logLine(QStringLiteral("[EspeakEngine] %1").arg(error_));
    return;
  }
  const Library& lib = *library_;
  std::lock_guard lock(engineMutex());
  // Synchronous mode: samples come back through the callback, nothing is played
  // by eSpeak itself. DONT_EXIT: a missing data folder must not end the process.
  // Blocks of 50 ms keep a stop or a new word quick while the sound is played.
  const int rate = lib.espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 50, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) {
    error_ = QStringLiteral("eSpeak NG could not load its data");
    return;
  }
  lib.espeak_SetSynthCallback(synthCallback);
  // The list ends with a null pointer and belongs to eSpeak, so its strings are copied while the
  // lock is held.
  for (const espeak_VOICE** v = lib.espeak_ListVoices(nullptr); v && *v; ++v) {
    if (!(*v)->identifier) continue;
    voices_.append({QString::fromUtf8((*v)->identifier), parseLanguages((*v)->languages)});
  }
  // Set last: the early returns above leave it 0, which is what makes available() false.
  sampleRate_ = rate;
}

std::optional<QString> EspeakEngine::synthesize(const QString& text, const QString& voiceIdentifier,
                                                const SampleSink& sink) {
  if (!available()) return error_;
  // Held from choosing the voice to the last sample, since the voice is global too: another thread
  // could otherwise switch it in between.
  std::lock_guard lock(engineMutex());
  const Library& lib = *library_;
  if (lib.espeak_SetVoiceByName(voiceIdentifier.toUtf8().constData()) != EE_OK) {
    return QStringLiteral("eSpeak NG has no voice %1").arg(voiceIdentifier);
  }
  const QByteArray utf8 = text.toUtf8();
  SynthesisContext ctx{&sink, false};
  // The size includes the terminating zero. The call returns only when synthesis is over, so ctx
  // and utf8 can live on this stack.
  const espeak_ERROR rc = lib.espeak_Synth(utf8.constData(), utf8.size() + 1, 0, POS_CHARACTER, 0,
                                           espeakCHARS_UTF8, nullptr, &ctx);
  if (rc != EE_OK) return QStringLiteral("eSpeak NG could not synthesise the text (error %1)").arg(int(rc));
  return std::nullopt;
}

std::optional<SynthesizedSpeech> EspeakEngine::synthesizeToMemory(const QString& text,
                                                                  const QString& voiceIdentifier, QString* error) {
  SynthesizedSpeech speech;
  speech.sampleRate = sampleRate_;
  const auto failure = synthesize(text, voiceIdentifier, [&speech](const qint16* s, int n) {
    // Copies the block, as eSpeak reuses its buffer after the callback returns.
    speech.samples.append(QVector<qint16>(s, s + n));
    return true;
  });
  if (failure) {
    if (error) *error = *failure;
    return std::nullopt;
  }
  return speech;
}

}  // namespace gm
