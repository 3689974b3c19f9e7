/*
 * Carries a signal out of its handler as one byte over a socket pair, and emits it from the event
 * loop, where ordinary code may run.
 */
#include "platform/core/QuitSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace gm {
namespace {
int g_fds[2] = {-1, -1};

void onSignal(int signalNumber) {
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  // Only async-signal-safe calls are allowed here, and write() is one; SIGTERM travels as byte 15.
  [[maybe_unused]] auto n = ::write(g_fds[0], &byte, 1);
}
}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  // The pair outlives the object and is reused by a later one. Without it no handler is installed.
  if (g_fds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0) return;
  auto* notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    unsigned char byte = 0;
    if (::read(g_fds[1], &byte, 1) == 1) emit quitRequested(byte);
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

QuitSignals::~QuitSignals() {
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
}

}  // namespace gm
