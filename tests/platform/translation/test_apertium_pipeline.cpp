// The persistent null-flush pipeline: escaping, unknown-word marks, and a restart after
// its programs die.
#include <gtest/gtest.h>

#include "platform/translation/ApertiumPipeline.h"
#include "platform/translation/TranslationEngine.h"
#include "support/RunTask.h"
#include "TestEnv.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace gm {
namespace {

TEST(ApertiumPipeline, EscapesReservedCharactersAndRemovesMarks) {
  EXPECT_EQ(ApertiumPipeline::escape("a [b] ^c$ 5/6 x@y <z> {w} \\"), "a \\[b\\] \\^c\\$ 5\\/6 x\\@y \\<z\\> \\{w\\} \\\\");
  const ApertiumOutput out = ApertiumPipeline::unescape("La casa es *qwzx \\[es\\] #ir @foo 3\\*4  ");
  EXPECT_EQ(out.text, "La casa es qwzx [es] ir foo 3*4");
  EXPECT_TRUE(out.hadUnknownWords);
  EXPECT_FALSE(ApertiumPipeline::unescape("La casa es roja.").hadUnknownWords);
}

TEST(ApertiumPipeline, ReadsTheRealModeWithoutAShell) {
  QString error;
  const QList<QStringList> commands =
      ApertiumPipeline::commandsForMode("/usr/share/apertium/modes/eng-spa.mode", &error);
  ASSERT_FALSE(commands.isEmpty()) << error.toStdString();
  EXPECT_EQ(commands.first().first(), "lt-proc");
  for (const QStringList& c : commands) EXPECT_FALSE(c.join(' ').contains('$')) << c.join(' ').toStdString();
  EXPECT_TRUE(ApertiumPipeline::commandsForMode("/nonexistent.mode", &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
}

TEST(ApertiumPipeline, RestartsAfterItsProgramsDie) {
  // dd passes 20 bytes through, one at a time, and exits: the second text outlives it.
  ApertiumPipeline pipeline("dd", {{"dd", "bs=1", "count=20", "status=none"}});
  pipeline.start();
  EXPECT_EQ(test::runTask(pipeline.translate("0123456789")).text, "0123456789");
  QString error;
  try {
    test::runTask(pipeline.translate("0123456789"));
  } catch (const TranslationError& e) {
    error = e.description();
  }
  EXPECT_TRUE(error.startsWith("The Apertium translator dd stopped")) << error.toStdString();
  EXPECT_EQ(test::runTask(pipeline.translate("abc")).text, "abc");
}

TEST(ApertiumPipeline, StopsWhenIdleAndStartsAgainOnTheNextText) {
  ApertiumPipeline pipeline("cat", {{"cat"}}, nullptr, 150);
  EXPECT_FALSE(pipeline.isRunning());  // nothing runs before it is needed
  EXPECT_EQ(test::runTask(pipeline.translate("one")).text, "one");
  EXPECT_TRUE(pipeline.isRunning());
  EXPECT_TRUE(test::waitUntil([&] { return !pipeline.isRunning(); }, std::chrono::milliseconds(3000)));
  EXPECT_EQ(test::runTask(pipeline.translate("two")).text, "two");
  EXPECT_TRUE(pipeline.isRunning());
}

}  // namespace
}  // namespace gm
