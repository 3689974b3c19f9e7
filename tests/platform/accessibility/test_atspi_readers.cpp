#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <xcb/xcb.h>

#include "TargetProcess.h"
#include "TestEnv.h"
#include "lookup/AXHoverInspector.h"
#include "lookup/AccessibilityPermissionManager.h"
#include "lookup/LookupEngine.h"
#include "platform/core/UserDefaults.h"
#include "platform/screen/ScreenGeometry.h"

namespace gm {
namespace {

using test::TargetProcess;
using namespace std::chrono_literals;

// Combining accents and an emoji of two code points before the later words: the
// bus counts code points, the reader user-perceived characters.
const QString kText = QStringLiteral(
    "The quick brown fox jumps over the lazy dog. Nai\u0308ve cafe\u0301 \U0001F44D\U0001F3FD visitors sing loudly.");

// answered tells a callback that ran and found nothing from one that has not run, since both leave
// word and sentence empty.
struct Answer {
  bool answered = false;
  std::optional<QString> word, sentence;
};

// The callback writes into a local, so this suits reads that answer before the call returns. The
// fallback test, which has to wait for its result, keeps an Answer of its own alive instead.
Answer inspectAt(const QPoint& rootPixels) {
  // The targets reply in native root-window pixels, while the inspector takes the converted
  // coordinates.
  const QPointF p = screen::fromNativePixels(rootPixels);
  Answer a;
  AXHoverInspector::inspectWordUnderCursor(p.x(), p.y(), [&a](std::optional<QString> w, std::optional<QString> s) {
    a.answered = true;
    a.word = std::move(w);
    a.sentence = std::move(s);
  });
  return a;
}

// Applications appear on the bus some time after their window does.
Answer inspectOnceReadable(const QPoint& rootPixels, const QString& expectedWord) {
  // After ten seconds without the expected word the last answer is returned as it is, so callers
  // still compare the word themselves.
  Answer a;
  test::waitUntil([&] {
    a = inspectAt(rootPixels);
    return a.word == expectedWord;
  }, 10s);
  return a;
}

// Supplies the last part of the test names, as in PointingAtAWordGivesTheWordAndItsSentence/Qt.
std::string kindName(const ::testing::TestParamInfo<TargetProcess::Kind>& info) {
  return info.param == TargetProcess::Kind::Qt ? "Qt" : "Gtk";
}

// Runs its tests once per target kind, so both toolkits have to give the same answers.
class AtspiReaders : public ::testing::TestWithParam<TargetProcess::Kind> {
 protected:
  test::ScopedHome home;  // fresh defaults: the recognition fallback is off
};

TEST_P(AtspiReaders, PointingAtAWordGivesTheWordAndItsSentence) {
  TargetProcess target(GetParam(), kText, 60, 60);
  ASSERT_TRUE(target.started());

  const Answer first = inspectOnceReadable(target.pointFor("point brown"), "brown");
  EXPECT_EQ(first.word, "brown");
  EXPECT_EQ(first.sentence, "The quick brown fox jumps over the lazy dog.");

  // The first read has shown that the application is on the bus, so one attempt is enough. Before
  // this word the two accents and the emoji add one code point each, putting the bus's offset
  // three ahead of a count in user-perceived characters; mixing the two would miss the word or cut
  // the sentence wrongly.
  const Answer later = inspectAt(target.pointFor("point visitors"));
  EXPECT_EQ(later.word, "visitors");
  EXPECT_EQ(later.sentence, QStringLiteral("Nai\u0308ve cafe\u0301 \U0001F44D\U0001F3FD visitors sing loudly."));
}

// GTK and Qt scaled to 2x count positions in X pixels divided by 2.
TEST_P(AtspiReaders, AScaledWindowIsReadInItsOwnUnits) {
  TargetProcess target(GetParam(), kText, 30, 30, {QStringLiteral("GDK_SCALE=2"), QStringLiteral("QT_SCALE_FACTOR=2")});
  ASSERT_TRUE(target.started());

  const Answer first = inspectOnceReadable(target.pointFor("point brown"), "brown");
  EXPECT_EQ(first.word, "brown");
  EXPECT_EQ(first.sentence, "The quick brown fox jumps over the lazy dog.");
  EXPECT_EQ(inspectAt(target.pointFor("point visitors")).word, "visitors");
}

// The press's read, which does not block the event loop while the application answers.
std::optional<QString> readSelectedTextWithoutBlocking() {
  // The outer optional says that the coroutine has finished, the inner one whether there was a
  // selection.
  std::optional<std::optional<QString>> answer;
  // answer is passed as a parameter rather than captured: parameters live in the coroutine frame,
  // while captures would go away with the temporary lambda at the end of this statement, before
  // the awaited read resumes.
  [](auto& out) -> QCoro::Task<> { out = co_await LookupEngine::readSelectedText(); }(answer);
  test::waitUntil([&] { return answer.has_value(); }, 2s);
  // A read that takes longer than two seconds looks the same as one without a selection.
  return answer.value_or(std::nullopt);
}

TEST_P(AtspiReaders, ASelectionGivesTheSelectedText) {
  TargetProcess target(GetParam(), kText, 60, 60);
  ASSERT_TRUE(target.started());
  ASSERT_EQ(inspectOnceReadable(target.pointFor("point quick"), "quick").word, "quick");

  // The reply says that the target has set its selection, not that the bus already reports it,
  // hence the retries below.
  ASSERT_EQ(target.ask("select jumps over"), "ok");
  std::optional<QString> selected;
  test::waitUntil([&] {
    selected = LookupEngine::selectedText();
    return selected == "jumps over";
  }, 5s);
  EXPECT_EQ(selected, "jumps over");
  EXPECT_EQ(readSelectedTextWithoutBlocking(), "jumps over");

  ASSERT_EQ(target.ask("select cafe\u0301 \U0001F44D\U0001F3FD visitors"), "ok");
  // Waits for a change rather than for the expected text, so a wrong new selection ends the loop
  // and shows in the comparison below.
  test::waitUntil([&] {
    selected = LookupEngine::selectedText();
    return selected != "jumps over";
  }, 5s);
  EXPECT_EQ(selected, QStringLiteral("cafe\u0301 \U0001F44D\U0001F3FD visitors"));
  EXPECT_EQ(readSelectedTextWithoutBlocking(), QStringLiteral("cafe\u0301 \U0001F44D\U0001F3FD visitors"));
}

// Openbox on the test display for as long as it lives, with no key bindings of its own.
class WindowManager {
 public:
  WindowManager() {
    const QString rc = folder_.filePath(QStringLiteral("rc.xml"));
    QFile file(rc);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"><focus><focusNew>yes</focusNew></focus><keyboard/></openbox_config>
)");
    file.close();
    process_.start(QStringLiteral("openbox"), {QStringLiteral("--config-file"), rc});
    started_ = process_.waitForStarted(5000) && test::waitUntil([] {
      QProcess xprop;
      xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
      return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id");
    }, 10s);
  }
  ~WindowManager() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
  }
  bool started() const { return started_; }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  bool started_ = false;
};

// Under a window manager a key grab (the hotkey's own, during a press) takes the
// keyboard focus from the application until it ends, and GTK reports its text view
// unfocused meanwhile; the selection is still read from it.
TEST(AtspiSelection, AKeyGrabDoesNotHideTheSelection) {
  test::ScopedHome home;
  WindowManager windowManager;
  ASSERT_TRUE(windowManager.started());
  TargetProcess target(TargetProcess::Kind::Gtk, kText, 60, 60);
  ASSERT_TRUE(target.started());
  // The window manager places the window some time after it maps.
  ASSERT_TRUE(test::waitUntil([&] { return inspectAt(target.pointFor("point quick")).word == "quick"; }, 10s));
  ASSERT_EQ(target.ask("select jumps over"), "ok");
  ASSERT_TRUE(test::waitUntil([] { return LookupEngine::selectedText() == "jumps over"; }, 5s));

  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_TRUE(x11 && x11->connection());
  xcb_connection_t* c = x11->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_grab_keyboard_reply_t* grab = xcb_grab_keyboard_reply(
      c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
  const bool grabbed = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
  free(grab);
  ASSERT_TRUE(grabbed);
  test::spinFor(500ms);  // GTK's report of the lost focus arrives
  EXPECT_EQ(LookupEngine::selectedText(), "jumps over");
  EXPECT_EQ(readSelectedTextWithoutBlocking(), "jumps over");
  xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  xcb_flush(c);
}

// The applications and windows are kept between reads: an application that starts
// between two reads is found, and one that quits is never answered from again.
TEST(AtspiApplications, ReadsFollowApplicationsThatStartAndQuitBetweenThem) {
  test::ScopedHome home;
  TargetProcess first(TargetProcess::Kind::Qt, kText, 60, 60);
  ASSERT_TRUE(first.started());
  const QPoint inFirst = first.pointFor("point brown");
  ASSERT_EQ(inspectOnceReadable(inFirst, "brown").word, "brown");

  const QString otherText = QStringLiteral("Seven zebras graze quietly.");
  QPoint inSecond;
  for (const TargetProcess::Kind kind : {TargetProcess::Kind::Gtk, TargetProcess::Kind::Qt}) {
    SCOPED_TRACE(kind == TargetProcess::Kind::Qt ? "Qt" : "Gtk");
    {
      // Held in a block of its own so that the process is ended at the closing brace, and the
      // reads after it meet an application that has gone.
      auto second = std::make_unique<TargetProcess>(kind, otherText, 900, 500);
      ASSERT_TRUE(second->started());
      inSecond = second->pointFor("point zebras");
      // The first window must still answer while the second application may not have reached the
      // bus yet.
      EXPECT_EQ(inspectAt(inFirst).word, "brown");
      EXPECT_EQ(inspectOnceReadable(inSecond, "zebras").word, "zebras");
      // The selection of the application that has just appeared is read as well.
      ASSERT_EQ(second->ask("select graze quietly"), "ok");
      std::optional<QString> selected;
      test::waitUntil([&] {
        selected = readSelectedTextWithoutBlocking();
        return selected == "graze quietly";
      }, 5s);
      EXPECT_EQ(selected, "graze quietly");
    }
    // Gone at once, before the bus's news of it has been handled, and after.
    EXPECT_FALSE(inspectAt(inSecond).word);
    test::spinFor(300ms);
    EXPECT_FALSE(inspectAt(inSecond).word);
    // Forgetting the application that quit must not lose the one still running.
    EXPECT_EQ(inspectAt(inFirst).word, "brown");
  }
}

TEST_P(AtspiReaders, AnAreaWithoutTextGivesNothing) {
  TargetProcess target(GetParam(), kText, 60, 60);
  ASSERT_TRUE(target.started());
  ASSERT_EQ(inspectOnceReadable(target.pointFor("point quick"), "quick").word, "quick");

  // The word read above shows that the application is reachable, so an empty answer here is about
  // the area and not about a window the bus does not know yet.
  const Answer a = inspectAt(target.pointFor("blank"));
  EXPECT_TRUE(a.answered);
  // The message is built only when the check fails, which is when word holds a value to
  // dereference.
  EXPECT_FALSE(a.word) << a.word->toStdString();
  EXPECT_FALSE(a.sentence);
}

TEST_P(AtspiReaders, AButtonGivesItsLabel) {
  TargetProcess target(GetParam(), kText, 60, 60);
  ASSERT_TRUE(target.started());
  ASSERT_EQ(inspectOnceReadable(target.pointFor("point quick"), "quick").word, "quick");

  const Answer a = inspectAt(target.pointFor("button"));
  // The label is returned whole as the word, both parts of it, and without a sentence.
  EXPECT_EQ(a.word, "Open file");
  EXPECT_FALSE(a.sentence);
}

TEST(AtspiFallback, AnUnpositionableLabelIsReadFromTheScreenWhenAllowed) {
  test::ScopedHome home;
  UserDefaults::standard().setBool(QStringLiteral("ocrFallbackEnabled"), true);
  UserDefaults::standard().setString(QStringLiteral("targetLanguage"), QStringLiteral("de"));
  TargetProcess target(TargetProcess::Kind::Qt, kText, 60, 60);
  ASSERT_TRUE(target.started());
  ASSERT_EQ(inspectOnceReadable(target.pointFor("point quick"), "quick").word, "quick");

  // The button's label has no character positions: the strip under the pointer is recognised.
  const QPointF p = screen::fromNativePixels(target.pointFor("button"));
  Answer a;
  AXHoverInspector::inspectWordUnderCursor(p.x(), p.y(), [&a](std::optional<QString> w, std::optional<QString> s) {
    a.answered = true;
    a.word = std::move(w);
    a.sentence = std::move(s);
  });
  // The recognised text arrives later, so the wait keeps the event loop running while a stays in
  // scope for the callback.
  ASSERT_TRUE(test::waitUntil([&] { return a.answered; }, 10s));
  ASSERT_TRUE(a.word);
  // The pointer is at the middle of the button, close to the gap between the two words, so either
  // may be picked.
  EXPECT_TRUE(*a.word == "Open" || *a.word == "file") << a.word->toStdString();
  // The line is what the recogniser saw, button edges included.
  ASSERT_TRUE(a.sentence);
  EXPECT_TRUE(a.sentence->contains("Open file")) << a.sentence->toStdString();
}

TEST_P(AtspiReaders, ReadsFollowAWindowThatOpensAndClosesBetweenThem) {
  TargetProcess target(GetParam(), kText, 60, 60);
  ASSERT_TRUE(target.started());
  const QPoint inFirst = target.pointFor("point quick");
  ASSERT_EQ(inspectOnceReadable(inFirst, "quick").word, "quick");

  // The second round opens a window at the place where one was just closed, so a remembered
  // absence would show as well as a remembered window.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const QPoint inSecond = target.pointFor("open 900 500 Seven zebras graze quietly.");
    ASSERT_NE(inSecond, QPoint(-1, -1));
    EXPECT_EQ(inspectOnceReadable(inSecond, "Seven").word, "Seven");
    EXPECT_EQ(inspectAt(inFirst).word, "quick");
    ASSERT_EQ(target.ask("close"), "ok");
    // Read straight after the close, and again once the event loop has run for a while, so that
    // the answer does not depend on whether the bus's news has been handled.
    EXPECT_FALSE(inspectAt(inSecond).word);
    test::spinFor(300ms);
    EXPECT_FALSE(inspectAt(inSecond).word);
    EXPECT_EQ(inspectAt(inFirst).word, "quick");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, AtspiReaders,
                         ::testing::Values(TargetProcess::Kind::Qt, TargetProcess::Kind::Gtk), kindName);

// Uses the GTK target, as the Qt one has no "password" command.
TEST(AtspiPassword, APasswordFieldIsNeverRead) {
  TargetProcess target(TargetProcess::Kind::Gtk, kText, 60, 60);
  ASSERT_TRUE(target.started());
  ASSERT_EQ(inspectOnceReadable(target.pointFor("point quick"), "quick").word, "quick");

  const Answer a = inspectAt(target.pointFor("password"));
  EXPECT_TRUE(a.answered);
  EXPECT_FALSE(a.word) << a.word->toStdString();
}

void setBusEnabled(bool on) {
  QDBusMessage m = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                  "Set");
  // Set takes its value as a variant. Without the QDBusVariant wrapper a bare boolean would be
  // sent and the signature would not match.
  m << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
  QDBusConnection::sessionBus().call(m);
}

TEST(AccessibilityPermission, FollowsTheBusSwitchAndRequestTurnsItOn) {
  // Turns the bus back on however the test ends, because the switch belongs to the session and the
  // other tests read through it. Declared before the manager, it is destroyed after it.
  struct Restore {
    ~Restore() { setBusEnabled(true); }
  } restore;
  setBusEnabled(true);
  AccessibilityPermissionManager manager(AccessibilityPermissionManager::Platform::live());
  EXPECT_TRUE(manager.isTrusted());
  // Attached once the manager already reads as trusted, so the counts below start from that state.
  QSignalSpy changes(&manager, &AccessibilityPermissionManager::isTrustedChanged);

  setBusEnabled(false);
  EXPECT_TRUE(test::waitUntil([&] { return !manager.isTrusted(); }, 4s));
  test::spinFor(1600ms);  // one more poll reads the same and publishes nothing
  EXPECT_EQ(changes.size(), 1);

  manager.requestAccess();
  EXPECT_TRUE(test::waitUntil([&] { return manager.isTrusted(); }, 2s));
  // One change for switching off and one for switching on.
  EXPECT_EQ(changes.size(), 2);
}

}  // namespace
}  // namespace gm
