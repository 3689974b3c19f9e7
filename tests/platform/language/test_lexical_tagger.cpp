/*
 * Runs English sentences through the Apertium tagger and checks the word class it gives in
 * context. tagWords() answers with ranges into the text, each with a class, and
 * lexicalClassOfFirstWord() picks from those the first that overlaps a given range. The tagger
 * works through child processes, so there are also tests for many requests at once, for a killed
 * process and for missing data. A fake tagger with a fixed word table takes their place where just
 * the choice by range is tested.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

#include "FakeLanguage.h"
#include "TestEnv.h"
#include "platform/language/LexicalTagger.h"

using namespace gm;

namespace {

using C = LexicalClass;

// The word has to occur in the text, and its first occurrence is the one asked about. Waiting here
// runs the task to its end, so callers get a plain value.
std::optional<C> classOf(LexicalTagger& tagger, const QString& text, const QString& word) {
  const qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive);
  return QCoro::waitFor(lexicalClassOfFirstWord(tagger, text, {static_cast<int>(at), static_cast<int>(word.size())}));
}

// Our own children running `name` (the pipeline's processes).
QList<pid_t> childProcesses(const QString& name) {
  QList<pid_t> out;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool ok = false;
    const pid_t pid = entry.toInt(&ok);
    // /proc also holds folders that are not processes; those names are not numbers.
    if (!ok) continue;
    QFile stat("/proc/" + entry + "/stat");
    // A process may end between the listing and this open, which is no error.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QString s = QString::fromUtf8(stat.readAll());
    // The name stands in brackets and may itself contain spaces or brackets, so its end is the
    // last closing one. In "42 (lt-proc) S 17 ..." the text after it splits into "S" and "17":
    // index 0 is the state and index 1 the parent.
    const qsizetype close = s.lastIndexOf(u')');
    const QString comm = s.mid(s.indexOf(u'(') + 1, close - s.indexOf(u'(') - 1);
    const QStringList rest = s.mid(close + 2).split(u' ');
    if (comm == name && rest.size() > 1 && rest[1].toInt() == getpid()) out.append(pid);
  }
  return out;
}

}  // namespace

TEST(LexicalTagger, ContextDecidesTheClass) {
  auto tagger = makeApertiumLexicalTagger();
  struct Case {
    const char* text;
    const char* word;
    std::optional<C> expected;
  } cases[] = {
      {"I book a flight", "book", C::Verb},
      {"a good book", "book", C::Noun},
      {"a good book", "good", C::Adjective},
      {"She runs quickly to the station", "quickly", C::Adverb},
      {"She runs quickly to the station", "to", C::Preposition},
      {"bread and butter", "and", C::Conjunction},
      {"They left early", "They", C::Pronoun},
      {"the house", "the", C::Determiner},
      {"house", "house", C::Noun},
  };
  for (const Case& c : cases) EXPECT_EQ(classOf(*tagger, c.text, c.word), c.expected) << c.text << " / " << c.word;
}

TEST(LexicalTagger, WordsAreAlignedWithTheTextAndPunctuationIsLeftOut) {
  auto tagger = makeApertiumLexicalTagger();
  // The characters ^, /, < and > have a meaning in Apertium's stream format, so they must not
  // upset the alignment when they occur in the text itself.
  const QString text = QStringLiteral("Don't touch <that> (book), a/b^c!");
  const QList<TaggedWord> words = QCoro::waitFor(tagger->tagWords(text));
  QStringList got;
  for (const TaggedWord& w : words) got.append(text.mid(w.range.start, w.range.length));
  EXPECT_EQ(got, QStringList({"Don't", "touch", "that", "book", "a", "b", "c"}));
  EXPECT_EQ(words.value(1).lexicalClass, C::Verb);
}

TEST(LexicalTagger, AnswersInOrderWhenAskedMany) {
  auto tagger = makeApertiumLexicalTagger();
  std::vector<QCoro::Task<QList<TaggedWord>>> tasks;
  QStringList texts;
  for (int i = 0; i < 20; ++i) texts.append(i % 2 ? QStringLiteral("I book a flight") : QStringLiteral("read the book"));
  // All requests are started before the first is awaited, so they overlap.
  for (const QString& t : texts) tasks.push_back(tagger->tagWords(t));
  for (int i = 0; i < texts.size(); ++i) {
    const QList<TaggedWord> words = QCoro::waitFor(tasks[static_cast<size_t>(i)]);
    ASSERT_GE(words.size(), 3) << i;
    EXPECT_EQ(words[i % 2 ? 1 : 0].lexicalClass, C::Verb) << i;
  }
}

TEST(LexicalTagger, RecoversWhenItsProcessDies) {
  auto tagger = makeApertiumLexicalTagger();
  ASSERT_EQ(classOf(*tagger, "I book a flight", "book"), C::Verb);
  const QList<pid_t> analysers = childProcesses("lt-proc");
  // Exactly one, so that the signal hits this tagger's process and not one left by an earlier
  // test.
  ASSERT_EQ(analysers.size(), 1);
  ::kill(analysers.first(), SIGKILL);
  // Time for the tagger to notice the death before it is asked again.
  test::spinFor(std::chrono::milliseconds(200));
  // The first request after the death may fail; the pipeline then comes back.
  classOf(*tagger, "a good book", "book");
  EXPECT_EQ(classOf(*tagger, "a good book", "book"), C::Noun);
}

TEST(LexicalTagger, MissingDataGivesNoTags) {
  QTemporaryDir empty;
  auto tagger = makeApertiumLexicalTagger(empty.path());
  EXPECT_TRUE(QCoro::waitFor(tagger->tagWords("I book a flight")).isEmpty());
  // No class at all is different from C::Other, which is what a word with an unmapped tag gets.
  EXPECT_EQ(classOf(*tagger, "a good book", "book"), std::nullopt);
}

TEST(LexicalTagger, ApertiumTagsMapToClasses) {
  struct Case {
    const char* tag;
    C expected;
  } cases[] = {{"n", C::Noun},           {"np", C::Noun},         {"vblex", C::Verb},       {"vbser", C::Verb},
               {"vbmod", C::Verb},       {"adj", C::Adjective},   {"preadv", C::Adverb},    {"pr", C::Preposition},
               {"cnjsub", C::Conjunction}, {"prn", C::Pronoun},   {"det", C::Determiner},   {"num", C::Other},
               {"ij", C::Other},         {"", C::Other}};
  for (const Case& c : cases) EXPECT_EQ(lexicalClassForApertiumTag(c.tag), c.expected) << c.tag;
}

TEST(LexicalTagger, FirstWordOverlappingTheRange) {
  test::FakeLexicalTagger tagger({{"book", C::Verb}, {"flight", C::Noun}, {"a", C::Determiner}});
  const QString text = "I book a flight";
  struct Case {
    TextRange range;
    std::optional<C> expected;
  } cases[] = {
      {{2, 4}, C::Verb},         // "book"
      {{3, 8}, C::Verb},         // starts inside "book": its word comes first
      {{6, 3}, C::Determiner},   // " a " — the space is no word
      {{9, 6}, C::Noun},
      {{15, 0}, std::nullopt},   // past the end
      {{1, 1}, std::nullopt},    // a space only
  };
  // Ranges are start and length, and overlapping is enough: {3, 8} covers "ook a fl" and still
  // yields "book", the first word it touches.
  for (const Case& c : cases)
    EXPECT_EQ(QCoro::waitFor(lexicalClassOfFirstWord(tagger, text, c.range)), c.expected) << c.range.start;
}
