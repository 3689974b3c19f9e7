/*
 * Checks how a language is chosen for a text among the candidates it is given. A recogniser takes
 * its constraints first, then text, and answers with a dominant language and a map of
 * probabilities. Where the script leaves one candidate the answer is certain; otherwise
 * measureLanguageEvidence() collects evidence for each candidate and probabilitiesFromEvidence()
 * weighs it. The tests go through the whole recogniser for real words and call those two functions
 * directly where a single kind of evidence is at stake.
 */
#include <gtest/gtest.h>

#include "platform/language/LanguageRecognizer.h"
#include "platform/language/LanguageWarmUp.h"
#include "platform/language/TextcatLanguageRecognizer.h"

using namespace gm;

namespace {

// Both answers come from the same recogniser after the same text, so a test can compare them with
// each other.
struct Decision {
  std::optional<QString> dominant;
  QMap<QString, double> hypotheses;
};

// A new recogniser for each call keeps text from one case out of the next. Constraints are set
// before the text is processed, and max limits how many languages the map may hold.
Decision recognise(const QString& text, const QStringList& constraints, int max = 2) {
  auto r = makeLanguageRecognizer();
  r->setLanguageConstraints(constraints);
  r->processString(text);
  return {r->dominantLanguage(), r->languageHypotheses(max)};
}

}  // namespace

TEST(LanguageRecognizer, ScriptSettlesWhatItCan) {
  const QStringList all = recognizerLanguages();
  struct Case {
    const char* text;
    QStringList constraints;
    const char* expected;
  } cases[] = {
      {"ひらがな", all, "ja"},
      {"今日は銀行に行きます", all, "ja"},  // kana beside Han is Japanese
      {"我今天去银行", all, "zh-Hans"},
      {"銀行", {"en", "ja"}, "ja"},        // Han alone, Chinese not a candidate
      {"안녕하세요", all, "ko"},
      {"дом", {"en", "ru"}, "ru"},
      {"house", {"en", "ru"}, "en"},       // the only Latin candidate
  };
  for (const Case& c : cases) {
    const Decision d = recognise(c.text, c.constraints);
    ASSERT_TRUE(d.dominant) << c.text;
    EXPECT_EQ(*d.dominant, c.expected) << c.text;
    // A decision by script is not an estimate, so the probability has to be exactly 1 and not
    // merely the highest.
    EXPECT_DOUBLE_EQ(d.hypotheses.value(c.expected), 1.0) << c.text;
  }
}

TEST(LanguageRecognizer, NothingToDecide) {
  EXPECT_FALSE(recognise("", {"en", "fr"}).dominant);
  EXPECT_FALSE(recognise("12345 !!", {"en", "fr"}).dominant);
  EXPECT_FALSE(recognise("日本語", {"en", "fr"}).dominant);  // no candidate writes Han
  // A candidate the recogniser does not know is no candidate, so even plain Latin text gets no
  // answer here.
  EXPECT_FALSE(recognise("house", {"xx"}).dominant);
}

TEST(LanguageRecognizer, HypothesesAreBoundedProbabilitiesBestFirst) {
  const Decision d = recognise("la maison est rouge", {"en", "fr", "es", "it"}, 3);
  ASSERT_TRUE(d.dominant);
  EXPECT_EQ(*d.dominant, "fr");
  // Four candidates went in and the limit is 3, so the weakest is cut off. What is left may
  // therefore add up to less than 1.
  EXPECT_EQ(d.hypotheses.size(), 3);
  double sum = 0;
  for (double p : d.hypotheses) {
    EXPECT_GE(p, 0.0);
    sum += p;
  }
  // The small allowance is for rounding when the doubles are added.
  EXPECT_LE(sum, 1.0 + 1e-9);
  // A QMap is sorted by its keys, not by probability, so the best one is looked up by its code.
  for (double p : d.hypotheses) EXPECT_LE(p, d.hypotheses.value("fr"));
}

TEST(LanguageRecognizer, ProcessStringAccumulatesUntilReset) {
  auto r = makeLanguageRecognizer();
  r->setLanguageConstraints({"en", "de"});
  // The space at the end keeps "Hund" and "schläft" two words once the pieces are joined.
  r->processString("Der Hund ");
  r->processString("schläft im Garten");
  EXPECT_EQ(r->dominantLanguage().value_or(""), "de");
  // Without this the German text would still count when the English sentence is added.
  r->reset();
  r->processString("The dog sleeps in the garden");
  EXPECT_EQ(r->dominantLanguage().value_or(""), "en");
}

// A small labelled set per learning language against English: the probability of
// the learning language must fall on the right side of 0.6.
TEST(LanguageRecognizer, LabelledWordsAgainstEnglish) {
  struct Case {
    const char* code;
    QStringList target;
    QStringList english;
  } cases[] = {
      {"fr", {"maison", "fenêtre", "bibliothèque", "aujourd'hui", "je suis fatigué"}, {"house", "window", "library", "today", "weather"}},
      {"de", {"Haus", "Fenster", "Bücherei", "heute", "Straßenbahn"}, {"house", "window", "bookshop", "today", "streetcar"}},
      {"es", {"casa", "ventana", "biblioteca", "mañana", "estación"}, {"home", "window", "morning", "station", "through"}},
      {"it", {"finestra", "biblioteca", "domani", "stazione", "grazie"}, {"window", "tomorrow", "thanks", "knowledge", "weather"}},
      {"pt", {"janela", "obrigado", "amanhã", "estação", "cachorro"}, {"window", "thanks", "morning", "dog", "weather"}},
  };
  for (const Case& c : cases) {
    // value() gives 0 for a language missing from the map. A target word then fails, while an
    // English word below passes, which is right in both cases.
    for (const QString& w : c.target)
      EXPECT_GE(recognise(w, {"en", c.code}).hypotheses.value(c.code), 0.6) << c.code << ": " << w.toStdString();
    for (const QString& w : c.english)
      EXPECT_LT(recognise(w, {"en", c.code}).hypotheses.value(c.code), 0.6) << c.code << ": " << w.toStdString();
  }
}

TEST(LanguageRecognizer, DictionaryMembershipMovesTheBalance) {
  // Equal distances favour neither side, so the two candidates share the probability at 0.5 each.
  // Below, the same distances with the third field set for French alone lift it above 0.85.
  const QList<LanguageEvidence> tie{{"en", 100, false}, {"fr", 100, false}};
  EXPECT_NEAR(probabilitiesFromEvidence(tie, {20, 2, 0}).value("fr"), 0.5, 1e-9);
  const QList<LanguageEvidence> french{{"en", 100, false}, {"fr", 100, true}};
  EXPECT_GT(probabilitiesFromEvidence(french, {20, 2, 0}).value("fr"), 0.85);
  // Closer n-grams win without any dictionary evidence.
  const QList<LanguageEvidence> closer{{"en", 120, false}, {"fr", 80, false}};
  EXPECT_GT(probabilitiesFromEvidence(closer, {20, 0, 0}).value("fr"), 0.95);
}

// Clear single words whose evidence used to cancel out: English words that a
// learning-language Hunspell accepts only as a capitalised proper name, common
// English words, and learning-language words that English Hunspell also accepts
// but only the learning language's dictionary lists as a headword. Homographs
// (table, Hand, pain) are left out: either side may be right.
TEST(LanguageRecognizer, SingleWordsGoTheRightWay) {
  struct Case {
    const char* code;
    QStringList english;
    QStringList target;
  } cases[] = {
      {"fr", {"summer", "apple", "city", "young", "street"}, {"sucre", "matin", "bateau", "marcher", "chanter", "crayon"}},
      {"es", {"door", "horse", "world", "pencil", "sea"}, {"pared", "hoy", "ayer", "comer", "hombre"}},
      {"de", {"garden", "song", "walk", "street"}, {"Tod", "haus", "schmetterling", "Tasse", "Fenster"}},
      {"it", {"potato", "north", "love", "game"}, {"felice", "blu", "gatto", "medico"}},
      {"pt", {"wall", "hope", "game", "sugar"}, {"cidade", "cadeira", "cachorro"}},
  };
  for (const Case& c : cases) {
    for (const QString& w : c.english)
      EXPECT_LT(recognise(w, {"en", c.code}).hypotheses.value(c.code), 0.6) << c.code << ": " << w.toStdString();
    for (const QString& w : c.target)
      EXPECT_GE(recognise(w, {"en", c.code}).hypotheses.value(c.code), 0.6) << c.code << ": " << w.toStdString();
  }
}

// A lower-case word matches a capitalised dictionary entry only where nouns are
// written capitalised; a word written capitalised is checked as written.
TEST(LanguageRecognizer, CapitalisedFormsCountForCapitalisedWordsAndGermanNouns) {
  // English is measured as well but passed over; the result is that of the learning language
  // alone, and false if no evidence came back for it.
  auto spelled = [](const QString& text, const QString& code) {
    for (const LanguageEvidence& e : measureLanguageEvidence(text, {"en", code}))
      if (e.code == code) return e.spelled;
    return false;
  };
  EXPECT_FALSE(spelled("summer", "fr"));
  EXPECT_TRUE(spelled("Summer", "fr"));
  EXPECT_FALSE(spelled("door", "es"));
  EXPECT_TRUE(spelled("haus", "de"));
  EXPECT_TRUE(spelled("schmetterling", "de"));
}

TEST(LanguageRecognizer, WordEvidenceMovesTheBalanceItsWay) {
  // Default values, so the margins below hold for the weights the recogniser starts with. Changing
  // a default can fail this test.
  const RecognizerTuning t;
  // Both sides are taken by value so that the code and an equal distance can be filled in here.
  // The table then has to name just the one piece of evidence it is about, and any shift comes
  // from that.
  auto pFrench = [&](LanguageEvidence en, LanguageEvidence fr) {
    en.code = "en";
    fr.code = "fr";
    en.distance = fr.distance = 100;
    return probabilitiesFromEvidence({en, fr}, t).value("fr");
  };
  // The starting point without word evidence. Each case must move at least 0.1 away from it, so a
  // weight that is nearly zero does not pass.
  const double none = pFrench({}, {});
  struct Case {
    const char* what;
    LanguageEvidence en, fr;
    bool towardsFrench;
  } cases[] = {
      {"common English word", {.common = 1}, {}, false},
      {"in the French word list", {}, {.listed = 1}, true},
      {"French headword only", {}, {.headword = 1}, true},
      {"English headword only", {.headword = 1}, {}, false},
      {"half of two words listed", {}, {.listed = 0.5}, true},
  };
  for (const Case& c : cases) {
    const double p = pFrench(c.en, c.fr);
    if (c.towardsFrench) EXPECT_GT(p, none + 0.1) << c.what;
    else EXPECT_LT(p, none - 0.1) << c.what;
  }
  // Evidence on both sides cancels when its weights match.
  EXPECT_NEAR(pFrench({.headword = 1}, {.headword = 1}), none, 1e-9);
}

TEST(LanguageWarmUp, LoadsOnAWorkerAndLeavesEverythingUsable) {
  QFuture<void> done = warmUpLanguageServices("ja");
  // This blocks the test's thread, so the loading cannot depend on an event loop running here. The
  // recogniser used afterwards is made on this thread, from what the worker has loaded.
  done.waitForFinished();
  auto r = makeLanguageRecognizer();
  r->setLanguageConstraints({"en", "ja"});
  r->processString("house");
  EXPECT_EQ(r->dominantLanguage().value_or(""), "en");
}
