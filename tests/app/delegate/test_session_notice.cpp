/*
 * Checks that a Wayland session is announced once, in the log and as a notification, and that
 * other sessions stay silent. Each row sets the session variables through a scope guard, asks a
 * new notice twice, and then counts log lines and requests.
 */
#include <gtest/gtest.h>

#include "FakeNotificationCenter.h"
#include "TestEnv.h"
#include "app/SessionNotice.h"

using namespace gm;

namespace {

// Sets the session's variables for the test's lifetime.
class ScopedSession {
 public:
  // The old values are read in the initialiser list, before the body overwrites them.
  ScopedSession(const QByteArray& waylandDisplay, const QByteArray& sessionType)
      : display_(qgetenv("WAYLAND_DISPLAY")), type_(qgetenv("XDG_SESSION_TYPE")) {
    set("WAYLAND_DISPLAY", waylandDisplay);
    set("XDG_SESSION_TYPE", sessionType);
  }
  ~ScopedSession() {
    set("WAYLAND_DISPLAY", display_);
    set("XDG_SESSION_TYPE", type_);
  }

 private:
  // Empty means unset, so a row's "" removes the variable. On restoring, a variable that was set
  // but empty also ends up unset.
  static void set(const char* name, const QByteArray& value) {
    if (value.isEmpty()) qunsetenv(name);
    else qputenv(name, value);
  }
  QByteArray display_, type_;
};

}  // namespace

TEST(SessionNotice, WaylandSessionsAreToldOnceInTheLogAndANotification) {
  struct Case {
    const char* what;
    QByteArray waylandDisplay, sessionType;
    bool shown;
  } cases[] = {
      {"through Xwayland", "wayland-0", "", true},
      {"session type only", "", "wayland", true},
      {"X11 session", "", "x11", false},
      {"nothing set", "", "", false},
  };
  for (const Case& c : cases) {
    // Declared first in the loop body, so the variables are put back only after the notice and the
    // center are gone.
    ScopedSession session(c.waylandDisplay, c.sessionType);
    test::FakeNotificationCenter center;
    test::LogCapture log;
    SessionNotice notice;
    EXPECT_EQ(notice.showIfNeeded(), c.shown) << c.what;
    EXPECT_FALSE(notice.showIfNeeded()) << c.what;
    // The request may reach the center after showIfNeeded returns, so counting waits until it is
    // idle.
    ASSERT_TRUE(test::waitUntil([&] { return center.idle(); })) << c.what;
    EXPECT_EQ(log.logLines().count(QStringLiteral(
                  "[AppDelegate] Wayland session: the global hotkey and reading words from the screen need an X11 "
                  "session; Glossmere keeps running.")), c.shown ? 1 : 0) << c.what;
    ASSERT_EQ(center.added.size(), c.shown ? 1 : 0) << c.what;
    if (c.shown) {
      EXPECT_EQ(center.added[0].identifier, SessionNotice::kIdentifier);
      EXPECT_EQ(center.added[0].content.title, SessionNotice::kTitle);
      EXPECT_EQ(center.added[0].content.body, SessionNotice::kBody);
      EXPECT_GT(center.added[0].timeInterval, 0);
    }
  }
}
