#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <algorithm>

#include "TestEnv.h"
#include "platform/speech/EspeakEngine.h"
#include "platform/speech/EspeakSpeechSynthesizer.h"

using namespace gm;

namespace {

QString voiceOf(const QString& locale) {
  const auto v = chooseEspeakVoice(EspeakEngine::instance().voices(), locale);
  return v ? v->identifier : QStringLiteral("<none>");
}

qint16 peak(const SynthesizedSpeech& s) {
  qint16 p = 0;
  for (qint16 x : s.samples) p = std::max<qint16>(p, static_cast<qint16>(std::abs(x)));
  return p;
}

}  // namespace

TEST(SpeechVoices, SpeechLocalesMapToInstalledVoices) {
  ASSERT_TRUE(EspeakEngine::instance().available()) << EspeakEngine::instance().error().toStdString();
  const std::pair<const char*, const char*> cases[] = {
      {"de-DE", "gmw/de"},  {"es-ES", "roa/es"}, {"fr-FR", "roa/fr"},  {"it-IT", "roa/it"},
      {"pt-BR", "roa/pt-BR"}, {"pt", "roa/pt"},  {"ru-RU", "zle/ru"},  {"zh-CN", "sit/cmn"},
      {"zh-Hans", "sit/cmn"}, {"ja-JP", "jpx/ja"}, {"ko-KR", "ko"},    {"en-US", "gmw/en-US"},
  };
  for (const auto& [locale, voice] : cases) EXPECT_EQ(voiceOf(locale), voice) << locale;
}

TEST(SpeechVoices, NoVoiceForAnUnknownLanguage) {
  for (const char* locale : {"xx-YY", "qaa", ""}) EXPECT_EQ(voiceOf(locale), "<none>") << locale;
}

TEST(SpeechVoices, ChineseAndJapaneseSpeakTheReadingWhenGiven) {
  const auto zh = chooseEspeakVoice(EspeakEngine::instance().voices(), "zh-CN");
  ASSERT_TRUE(zh);
  EXPECT_EQ(zh->readingIdentifier, "sit/cmn-Latn-pinyin");
  EXPECT_EQ(espeakInput({"你好", *zh, QStringLiteral("nǐ hǎo")}),
            std::make_pair(QStringLiteral("sit/cmn-Latn-pinyin"), QStringLiteral("nǐ hǎo")));
  EXPECT_EQ(espeakInput({"你好", *zh, std::nullopt}).second, "你好");
  EXPECT_EQ(espeakInput({"你好", *zh, QStringLiteral("  ")}).second, "你好");

  const auto ja = chooseEspeakVoice(EspeakEngine::instance().voices(), "ja-JP");
  ASSERT_TRUE(ja);
  EXPECT_EQ(espeakInput({"日本", *ja, QStringLiteral("にほん")}),
            std::make_pair(QStringLiteral("jpx/ja"), QStringLiteral("にほん")));

  // Other languages have no reading voice: the text itself is spoken.
  const auto de = chooseEspeakVoice(EspeakEngine::instance().voices(), "de-DE");
  ASSERT_TRUE(de);
  EXPECT_EQ(espeakInput({"Katze", *de, QStringLiteral("unused")}).second, "Katze");
}

TEST(SpeechSynthesis, EveryLearningLanguageSynthesisesRealSound) {
  EspeakEngine& engine = EspeakEngine::instance();
  ASSERT_TRUE(engine.available());
  const std::pair<const char*, const char*> cases[] = {
      {"de-DE", "Katze"}, {"es-ES", "gato"}, {"fr-FR", "chat"}, {"it-IT", "gatto"}, {"pt-BR", "gato"},
      {"ru-RU", "кошка"}, {"zh-CN", "māo"},  {"ja-JP", "ねこ"},  {"ko-KR", "고양이"},
  };
  for (const auto& [locale, word] : cases) {
    const auto voice = chooseEspeakVoice(engine.voices(), locale);
    ASSERT_TRUE(voice) << locale;
    const auto [id, text] = espeakInput({word, *voice, QString::fromUtf8(word)});
    QString error;
    const auto speech = engine.synthesizeToMemory(text, id, &error);
    ASSERT_TRUE(speech) << locale << ": " << error.toStdString();
    EXPECT_EQ(speech->sampleRate, 22050);
    // A spoken word lasts a tenth of a second or more and is not silence.
    EXPECT_GT(speech->samples.size(), 2205) << locale;
    EXPECT_GT(peak(*speech), 1000) << locale;
  }
}

TEST(SpeechSynthesis, LongerTextGivesLongerSoundAndASinkCanEndIt) {
  EspeakEngine& engine = EspeakEngine::instance();
  const auto one = engine.synthesizeToMemory("cat", "gmw/en-US");
  const auto many = engine.synthesizeToMemory("the cat sat on the mat all afternoon", "gmw/en-US");
  ASSERT_TRUE(one && many);
  EXPECT_GT(many->samples.size(), 3 * one->samples.size());

  int blocks = 0;
  const auto failure = engine.synthesize("the cat sat on the mat all afternoon", "gmw/en-US",
                                         [&blocks](const qint16*, int) { return ++blocks < 2; });
  EXPECT_FALSE(failure);
  EXPECT_EQ(blocks, 2);
  // The engine is usable again after an early end.
  EXPECT_TRUE(engine.synthesizeToMemory("cat", "gmw/en-US"));
}

TEST(SpeechSynthesis, UnknownVoiceIsAnError) {
  QString error;
  EXPECT_FALSE(EspeakEngine::instance().synthesizeToMemory("cat", "nosuch/voice", &error));
  EXPECT_TRUE(error.contains("nosuch/voice"));
}

// Through the real sound-server client. The test environment has no sound
// server: speaking must fail promptly and cleanly, never hang or crash.
TEST(SpeechSynthesizer, SpeakingReturnsAtOnceAndFailsCleanlyWithoutASoundServer) {
  test::LogCapture log;
  auto synth = std::make_unique<EspeakSpeechSynthesizer>();
  const auto voice = synth->voiceWithLanguage("fr-FR");
  ASSERT_TRUE(voice);
  QSignalSpy failed(synth.get(), &SpeechSynthesizer::speakingFailed);
  QSignalSpy finished(synth.get(), &SpeechSynthesizer::finishedSpeaking);

  QElapsedTimer t;
  t.start();
  synth->stopSpeaking();
  synth->speak({"chat", *voice, std::nullopt});
  synth->speak({"chien", *voice, std::nullopt});  // replaces the first
  EXPECT_LT(t.elapsed(), 50);

  // Under the test environment there is no sound server; on a desktop there is one.
  ASSERT_TRUE(test::waitUntil([&] { return failed.count() + finished.count() > 0; }));
  if (failed.count() > 0) {
    EXPECT_TRUE(failed.at(0).at(0).toString().contains("no sound server")) << failed.at(0).at(0).toString().toStdString();
    EXPECT_TRUE(log.logLines().join('\n').contains("[EspeakSpeechSynthesizer] Could not speak"));
  }
  EXPECT_LE(finished.count(), 1);
  synth->stopSpeaking();
  t.restart();
  synth.reset();  // joins the worker
  EXPECT_LT(t.elapsed(), 1000);
}

// Playback through a real sound server, when the environment has one (a desktop,
// or a test session that starts one): a word plays to its end; a stop cuts a
// long sentence off, and the next word still plays.
TEST(SpeechSynthesizer, PlaysThroughTheSoundServerAndStopsAtOnce) {
  auto synth = std::make_unique<EspeakSpeechSynthesizer>();
  const auto voice = synth->voiceWithLanguage("en-US");
  ASSERT_TRUE(voice);
  QSignalSpy failed(synth.get(), &SpeechSynthesizer::speakingFailed);
  QSignalSpy finished(synth.get(), &SpeechSynthesizer::finishedSpeaking);
  synth->speak({"cat", *voice, std::nullopt});
  ASSERT_TRUE(test::waitUntil([&] { return failed.count() + finished.count() > 0; }));
  if (failed.count() > 0) GTEST_SKIP() << "no sound server here: " << failed.at(0).at(0).toString().toStdString();

  QElapsedTimer t;
  t.start();
  synth->speak({"the cat sat on the mat all afternoon and would not move for anyone at all", *voice, std::nullopt});
  test::spinFor(std::chrono::milliseconds(300));
  synth->stopSpeaking();
  test::spinFor(std::chrono::milliseconds(1500));  // far shorter than the sentence
  EXPECT_EQ(finished.count(), 1);

  synth->speak({"dog", *voice, std::nullopt});
  EXPECT_TRUE(test::waitUntil([&] { return finished.count() == 2; }));
  EXPECT_EQ(failed.count(), 0);
}

// ctest runs every test in a process of its own, so nothing has opened the
// libraries before this one starts.
TEST(SpeechLibraries, EachIsOpenedOnlyWhenFirstNeeded) {
  const QString espeak = QStringLiteral(GLOSSMERE_ESPEAK_LIBRARY);
  const QString sound[] = {QStringLiteral(GLOSSMERE_PULSE_SIMPLE_LIBRARY), QStringLiteral(GLOSSMERE_PULSE_LIBRARY)};
  const auto noneMapped = [&] {
    bool any = test::libraryMapped(espeak);
    for (const QString& f : sound) any = any || test::libraryMapped(f);
    return !any;
  };
  ASSERT_TRUE(noneMapped()) << "mapped at start";

  auto synth = std::make_unique<EspeakSpeechSynthesizer>();
  test::spinFor(std::chrono::milliseconds(50));  // the worker thread is up and waiting
  EXPECT_TRUE(noneMapped());

  // A press readies the engine on the worker, before its card asks for a voice.
  // eSpeak NG's own audio output (libpcaudio) brings the sound-server client along.
  synth->prepare();
  EXPECT_TRUE(test::waitUntil([&] { return test::libraryMapped(espeak); }));
  const auto voice = synth->voiceWithLanguage("fr-FR");
  ASSERT_TRUE(voice);

  QSignalSpy failed(synth.get(), &SpeechSynthesizer::speakingFailed);
  QSignalSpy finished(synth.get(), &SpeechSynthesizer::finishedSpeaking);
  synth->speak({"chat", *voice, std::nullopt});
  ASSERT_TRUE(test::waitUntil([&] { return failed.count() + finished.count() > 0; }));
  for (const QString& f : sound) EXPECT_TRUE(test::libraryMapped(f)) << f.toStdString();
  // What failed, if anything, is the sound server, not its client library.
  if (failed.count() > 0) EXPECT_TRUE(failed.at(0).at(0).toString().startsWith("no sound server: "));
}

TEST(SpeechLibraries, AnUnopenableLibraryLeavesSpeechUnavailableWithItsError) {
  test::LogCapture log;
  // A file that does not exist, and a library without eSpeak NG's functions.
  const std::pair<const char*, const char*> engines[] = {
      {"/nonexistent/libespeak-ng.so.1", "/nonexistent/libespeak-ng.so.1"},
      {"libm.so.6", "libm.so.6 has no symbol espeak_Initialize"},
  };
  for (const auto& [file, why] : engines) {
    EspeakEngine engine{QString::fromLatin1(file)};
    EXPECT_FALSE(engine.available()) << file;
    EXPECT_TRUE(engine.error().startsWith("eSpeak NG is unavailable: ")) << engine.error().toStdString();
    EXPECT_TRUE(engine.error().contains(why)) << engine.error().toStdString();
    EXPECT_FALSE(engine.synthesizeToMemory("chat", "roa/fr"));
    EXPECT_EQ(log.logLines().filter(QStringLiteral("[EspeakEngine] ") + engine.error()).size(), 1) << file;
  }

  // The sound-server client: the utterance fails with the loader's reason.
  auto synth = std::make_unique<EspeakSpeechSynthesizer>(QStringLiteral("/nonexistent/libpulse-simple.so.0"));
  const auto voice = synth->voiceWithLanguage("fr-FR");
  ASSERT_TRUE(voice);
  QSignalSpy failed(synth.get(), &SpeechSynthesizer::speakingFailed);
  for (const char* word : {"chat", "chien"}) {  // once more: the failed load is kept, not retried into a crash
    const auto before = failed.count();
    synth->speak({word, *voice, std::nullopt});
    ASSERT_TRUE(test::waitUntil([&] { return failed.count() > before; }));
    const QString reason = failed.last().at(0).toString();
    EXPECT_TRUE(reason.startsWith("no sound server library: ")) << reason.toStdString();
    EXPECT_TRUE(reason.contains("/nonexistent/libpulse-simple.so.0")) << reason.toStdString();
  }
  EXPECT_EQ(log.logLines().filter("[EspeakSpeechSynthesizer] Could not speak: no sound server library").size(), 2);
}
