// main() of a desktop test program: starts a private Xvfb shaped as the
// program's DesktopSetup asks, then runs the tests in a QApplication on it.
#include <QApplication>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "Desktop.h"

namespace {

// Forks Xvfb, which picks a free display itself and writes its number to the inherited pipe end
// named by -displayfd. Sets DISPLAY from that number for this process and its later children.
// Returns -1 if no number arrives.
pid_t startXvfb(const QString& screen) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    const std::string size = screen.toStdString() + "x24";
    // -noreset: the monitors set up by xrandr outlive its connection.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    // Reached only if exec failed; _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    _exit(127);
  }
  // With the parent's write end closed, the read below ends if the child dies without writing;
  // otherwise it would block forever.
  close(fds[1]);
  char buf[32] = {};
  ssize_t n = 0, got = 0;
  // The number may arrive in pieces, so read up to the newline. One byte stays zero to terminate
  // the string.
  while (got < ssize_t(sizeof buf) - 1 && (n = read(fds[0], buf + got, sizeof buf - 1 - got)) > 0) {
    got += n;
    if (std::memchr(buf, '\n', size_t(got))) break;
  }
  close(fds[0]);
  if (got <= 0) return -1;
  // The text "99" and its newline become ":99".
  const QByteArray display = ":" + QByteArray(buf).trimmed();
  qputenv("DISPLAY", display);
  for (int i = 0; i < 100; ++i) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    if (ok) return pid;
    usleep(50000);
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
  ::testing::InitGoogleTest(&argc, argv);
  // Listing needs no display, so test discovery works without Xvfb. The flag is looked up before
  // InitGoogleTest, which removes the arguments it recognises.
  if (listing) return RUN_ALL_TESTS();

  const gm::test::DesktopSetup& setup = gm::test::kDesktop;
  const pid_t xvfb = startXvfb(setup.screen);
  if (xvfb <= 0) {
    std::fprintf(stderr, "cannot start Xvfb\n");
    return 1;
  }
  int rc = 0;
  for (const QStringList& args : setup.xrandr) {
    QByteArray command = "xrandr";
    for (const QString& a : args) command += " '" + a.toUtf8() + "'";
    if (std::system(command.constData()) != 0) {
      std::fprintf(stderr, "failed: %s\n", command.constData());
      rc = 1;
    }
  }
  // Qt reads this while the application object is constructed, so it must be set first.
  if (!setup.scaleFactor.isEmpty()) qputenv("QT_SCALE_FACTOR", setup.scaleFactor);
  if (rc == 0) {
    // The inner scope destroys the application, and with it Qt's connection, before the server is
    // killed.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glossmere"));
    QApplication::setOrganizationName(QStringLiteral("Glossmere"));
    QApplication::setQuitOnLastWindowClosed(false);
    rc = RUN_ALL_TESTS();
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  return rc;
}
