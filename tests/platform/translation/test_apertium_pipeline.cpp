// The persistent null-flush pipeline: escaping, unknown-word marks, and a restart after
// its programs die.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <unistd.h>

#include "platform/translation/ApertiumPipeline.h"
#include "platform/translation/TranslationEngine.h"
#include "support/RunTask.h"
#include "TestEnv.h"

// Drives ApertiumPipeline with real child processes: chains of small tools such as cat, dd and
// sed, and the installed eng-spa mode. A text goes in through translate(), and test::runTask gives
// back its output or throws TranslationError; the static escape() and unescape() are checked on
// literal strings. To see the processes from outside, processes() takes a snapshot of /proc and
// childrenOf() picks from it by parent, which the last tests use beside isRunning(). The restart
// tests let a program end and send the next text to the same pipeline object.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace gm {
namespace {

struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  // The arguments as /proc gives them, each ended by a NUL, so a bare cat is four bytes long.
  QByteArray commandLine;
};

std::vector<ProcessInfo> processes() {
  std::vector<ProcessInfo> all;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    QFile stat("/proc/" + entry + "/stat");
    // A process may end between the listing and this open; it is then left out.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray s = stat.readAll();
    // The program name stands in parentheses and may itself hold blanks or a parenthesis, so the
    // split begins after the last one: "42 (a) b) S 7 42" gives S, 7 and 42, which are state,
    // parent and group.
    const QList<QByteArray> rest = s.mid(s.lastIndexOf(')') + 2).split(' ');
    if (rest.size() < 3) continue;
    QFile cmdline("/proc/" + entry + "/cmdline");
    cmdline.open(QIODevice::ReadOnly);
    all.push_back({pid_t(entry.toInt()), pid_t(rest[1].toInt()), pid_t(rest[2].toInt()), cmdline.readAll()});
  }
  return all;
}

std::vector<ProcessInfo> childrenOf(pid_t parent) {
  std::vector<ProcessInfo> children;
  // Each call takes a new snapshot, so a waitUntil around it sees processes come and go.
  for (const ProcessInfo& p : processes())
    if (p.parent == parent) children.push_back(p);
  return children;
}

QString failure(ApertiumPipeline& pipeline, const QString& text) {
  try {
    test::runTask(pipeline.translate(text));
  } catch (const TranslationError& e) {
    return e.description();
  }
  // Returned when the text passed, so that the caller's comparison with an expected message fails
  // and shows why.
  return QStringLiteral("(no error)");
}

TEST(ApertiumPipeline, EscapesReservedCharactersAndRemovesMarks) {
  EXPECT_EQ(ApertiumPipeline::escape("a [b] ^c$ 5/6 x@y <z> {w} \\"), "a \\[b\\] \\^c\\$ 5\\/6 x\\@y \\<z\\> \\{w\\} \\\\");
  // The marks before qwzx, ir and foo go, the escaped brackets and asterisk lose just their
  // backslash, and the two blanks at the end are dropped.
  const ApertiumOutput out = ApertiumPipeline::unescape("La casa es *qwzx \\[es\\] #ir @foo 3\\*4  ");
  EXPECT_EQ(out.text, "La casa es qwzx [es] ir foo 3*4");
  EXPECT_TRUE(out.hadUnknownWords);
  EXPECT_FALSE(ApertiumPipeline::unescape("La casa es roja.").hadUnknownWords);
}

// Apertium marks an unknown word wherever the word begins, also after a symbol, an
// escaped character, a hyphen or an apostrophe (outputs as the eng-spa mode gives them).
TEST(ApertiumPipeline, UnknownWordMarksGoWhateverComesBeforeTheWord) {
  const std::pair<const char*, const char*> cases[] = {
      {"Abierto \\/*tmp ahora.", "Abierto /tmp ahora."},
      {"En \\@*qwzx", "En @qwzx"},
      {"El =*Hiperenlace", "El =Hiperenlace"},
      {"+*qwzx 5%*qwzx \xE2\x82\xAC*qwzx", "+qwzx 5%qwzx \xE2\x82\xAC" "qwzx"},
      {"Un (*qwzx) \"*qwzx\" \xC2\xAB*qwzx\xC2\xBB", "Un (qwzx) \"qwzx\" \xC2\xABqwzx\xC2\xBB"},
      {"*x-*qwzx Rock'*n'corro", "x-qwzx Rock'n'corro"},
  };
  for (const auto& [output, text] : cases) {
    const ApertiumOutput out = ApertiumPipeline::unescape(output);
    EXPECT_EQ(out.text, QString::fromUtf8(text)) << output;
    EXPECT_TRUE(out.hadUnknownWords) << output;
  }
  // A mark is never inside a word.
  const ApertiumOutput plain = ApertiumPipeline::unescape("3*4 C# a@b x\\*y");
  // The asterisk in 3*4 follows a digit and the one in x\*y is escaped, so neither is a mark.
  EXPECT_EQ(plain.text, "3*4 C# a@b x*y");
  EXPECT_FALSE(plain.hadUnknownWords);

  QString error;
  const QList<QStringList> commands =
      ApertiumPipeline::commandsForMode("/usr/share/apertium/modes/eng-spa.mode", &error);
  ASSERT_FALSE(commands.isEmpty()) << error.toStdString();
  ApertiumPipeline pipeline("eng-spa", commands);
  const ApertiumOutput real = test::runTask(pipeline.translate("Open /tmp now."));
  EXPECT_EQ(real.text, "Abierto /tmp ahora.");
  EXPECT_TRUE(real.hadUnknownWords);
}

TEST(ApertiumPipeline, ReadsTheRealModeWithoutAShell) {
  QString error;
  const QList<QStringList> commands =
      ApertiumPipeline::commandsForMode("/usr/share/apertium/modes/eng-spa.mode", &error);
  ASSERT_FALSE(commands.isEmpty()) << error.toStdString();
  EXPECT_EQ(commands.first().first(), "lt-proc");
  // Arguments reach the programs literally, so a placeholder such as $1 left over from the mode
  // file would be passed on unexpanded.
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
    // The first text used 12 of dd's 20 bytes, counting its blank and NUL. Just 8 of this one's 12
    // get through, so its closing NUL never comes back and the task must fail instead of waiting.
    test::runTask(pipeline.translate("0123456789"));
  } catch (const TranslationError& e) {
    error = e.description();
  }
  EXPECT_TRUE(error.startsWith("The Apertium translator dd stopped")) << error.toStdString();
  EXPECT_EQ(test::runTask(pipeline.translate("abc")).text, "abc");
}

TEST(ApertiumPipeline, StopsWhenIdleAndStartsAgainOnTheNextText) {
  // The last argument is the idle time: short against the 3000 ms wait below, but long enough for
  // the isRunning() check right after the first text.
  ApertiumPipeline pipeline("cat", {{"cat"}}, nullptr, 150);
  EXPECT_FALSE(pipeline.isRunning());  // nothing runs before it is needed
  EXPECT_EQ(test::runTask(pipeline.translate("one")).text, "one");
  EXPECT_TRUE(pipeline.isRunning());
  EXPECT_TRUE(test::waitUntil([&] { return !pipeline.isRunning(); }, std::chrono::milliseconds(3000)));
  EXPECT_EQ(test::runTask(pipeline.translate("two")).text, "two");
  EXPECT_TRUE(pipeline.isRunning());
}

TEST(ApertiumPipeline, ArgumentsReachTheProgramsLiterally) {
  // With -z sed takes the NUL after each text as the end of its record, and with -u it writes the
  // result at once; buffered output would leave the task waiting. The \& is sed's own escape for a
  // plain ampersand.
  ApertiumPipeline pipeline("sed", {{"sed", "-u", "-z", "s/x/$HOME 'q' \"d\" `id`; | \\&/"}, {"cat"}});
  EXPECT_EQ(test::runTask(pipeline.translate("x")).text, "$HOME 'q' \"d\" `id`; | &");
}

// A program of the chain that cannot start, exits or crashes after the first text is
// named, its texts fail, and the next text starts the chain again.
TEST(ApertiumPipeline, AProgramStoppingInTheMiddleIsNamedAndTheNextTextRestarts) {
  struct Case {
    QStringList middle;
    const char* why;
    // False for a program that never starts: the first text fails already, and so does the one
    // after it.
    bool firstTextPasses;
  };
  // Each text goes in as its 10 characters, a blank and a NUL; the second text ends
  // the middle program.
  const Case cases[] = {
      {{"glossmere-no-such-program"}, "glossmere-no-such-program could not start", false},
      {{"sh", "-c", "head -c 12; head -c 1 >/dev/null; exit 3"}, "sh exited", true},
      {{"sh", "-c", "head -c 12; head -c 1 >/dev/null; kill -SEGV $$"}, "sh crashed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ApertiumPipeline pipeline("test", {{"cat"}, c.middle, {"cat"}});
    if (c.firstTextPasses) EXPECT_EQ(test::runTask(pipeline.translate("0123456789")).text, "0123456789");
    const QString expected = QStringLiteral("The Apertium translator test stopped: %1.").arg(c.why);
    // The second head waits for the first byte of this text, so the middle program ends while the
    // text is under way and the text gets the error.
    EXPECT_EQ(failure(pipeline, "0123456789"), expected);
    EXPECT_FALSE(pipeline.isRunning());
    // A restarted chain has a new middle program that again lets 12 bytes through, whereas a
    // missing program fails the same way each time.
    if (c.firstTextPasses)
      EXPECT_EQ(test::runTask(pipeline.translate("0123456789")).text, "0123456789");
    else
      EXPECT_EQ(failure(pipeline, "0123456789"), expected);
  }
}

// What the application inherits from the shell that started it does not reach the
// pipeline's shell: texts pass, and a program that stops is named.
TEST(ApertiumPipeline, AnInheritedShellSetupChangesNothing) {
  QTemporaryDir dir;
  const QString startup = dir.filePath("startup.sh");
  {
    // The block closes the file, and so flushes it, before a shell could read it.
    QFile f(startup);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("exit 9\n");
  }
  // In a bash that took them over, errexit would end the shell at a failing command, noexec would
  // run nothing, xtrace would print the commands, BASH_ENV would run the script that exits with 9,
  // and the last would put a function in place of wait.
  const std::pair<const char*, QByteArray> cases[] = {
      {"SHELLOPTS", "errexit"},
      {"SHELLOPTS", "noexec"},
      {"SHELLOPTS", "xtrace"},
      {"BASH_ENV", startup.toLocal8Bit()},
      {"BASH_FUNC_wait%%", "() {  return 1\n}"},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(std::string(name) + "=" + value.toStdString());
    const QByteArray old = qgetenv(name);
    // qgetenv gives an empty array both for an unset and for an empty variable; this tells them
    // apart when the old state is put back.
    const bool had = qEnvironmentVariableIsSet(name);
    qputenv(name, value);
    ApertiumPipeline pipeline("test", {{"cat"}, {"sh", "-c", "head -c 12; head -c 1 >/dev/null; exit 3"}, {"cat"}});
    // Started while the variable is set, and the variable is put back before the first text, so
    // the next case begins from the old environment.
    pipeline.start();
    if (had) qputenv(name, old); else qunsetenv(name);
    QString first;
    try {
      first = test::runTask(pipeline.translate("0123456789")).text;
    } catch (const TranslationError& e) {
      first = e.description();
    }
    EXPECT_EQ(first, "0123456789");
    EXPECT_EQ(failure(pipeline, "0123456789"), "The Apertium translator test stopped: sh exited.");
  }
}

TEST(ApertiumPipeline, ARealProgramCrashingIsNamedAndTheNextTextRestartsTheMode) {
  QString error;
  const QList<QStringList> commands =
      ApertiumPipeline::commandsForMode("/usr/share/apertium/modes/eng-spa.mode", &error);
  ASSERT_FALSE(commands.isEmpty()) << error.toStdString();
  ApertiumPipeline pipeline("eng-spa", commands);
  const QString first = test::runTask(pipeline.translate("The house is red.")).text;
  EXPECT_EQ(first, "La casa es roja.");
  const std::vector<ProcessInfo> shells = childrenOf(getpid());
  ASSERT_EQ(shells.size(), 1u);
  // Stays 0 if the program is not found. The ASSERT_NE below must stop the test then, as kill with
  // pid 0 signals the caller's whole process group, the test included.
  pid_t pretransfer = 0;
  for (const ProcessInfo& p : childrenOf(shells[0].pid))
    if (p.commandLine.startsWith("apertium-pretransfer")) pretransfer = p.pid;
  ASSERT_NE(pretransfer, 0);
  ::kill(pretransfer, SIGSEGV);
  // No text is under way here, so the pipeline has to notice the death by itself.
  EXPECT_TRUE(test::waitUntil([&] { return !pipeline.isRunning(); }, std::chrono::milliseconds(3000)));
  EXPECT_EQ(test::runTask(pipeline.translate("The house is red.")).text, first);
}

// One shell runs the programs themselves (no process per program besides them), and an
// idle stop ends all of them, reaped.
TEST(ApertiumPipeline, TheProgramsRunUnderOneShellAndAStopLeavesNoneBehind) {
  // The checks up to the count of 4 have to finish within this idle time.
  ApertiumPipeline pipeline("cat", {{"cat"}, {"cat"}, {"cat"}}, nullptr, 600);
  EXPECT_EQ(test::runTask(pipeline.translate("one")).text, "one");
  const std::vector<ProcessInfo> shells = childrenOf(getpid());
  ASSERT_EQ(shells.size(), 1u);
  const pid_t group = shells[0].pid;
  EXPECT_EQ(shells[0].group, group);
  // The shell's short-lived helpers for its pipes may not all be reaped yet.
  EXPECT_TRUE(test::waitUntil([&] { return childrenOf(group).size() == 3; }, std::chrono::milliseconds(3000)));
  for (const ProcessInfo& p : childrenOf(group)) {
    // Length 4 takes in the literal's closing NUL, as /proc shows it.
    EXPECT_EQ(p.commandLine, QByteArray("cat", 4));
    EXPECT_TRUE(childrenOf(p.pid).empty());
  }
  // Counts by group and not by parent, so a program that outlived the shell and was given another
  // parent is still found.
  auto groupSize = [group] {
    const std::vector<ProcessInfo> all = processes();
    return std::count_if(all.begin(), all.end(), [group](const ProcessInfo& p) {
      return p.group == group || p.pid == group;
    });
  };
  // The shell and its three cats.
  EXPECT_EQ(groupSize(), 4);
  // A process that ended but was not reaped keeps its /proc entry and group, so 0 also shows that
  // the shell was waited for.
  EXPECT_TRUE(test::waitUntil([&] { return !pipeline.isRunning() && groupSize() == 0; },
                              std::chrono::milliseconds(3000)));
}

}  // namespace
}  // namespace gm
