/*
 * Logs a line and posts a notification on the first call in a Wayland session; other calls do
 * nothing.
 */
#include "app/SessionNotice.h"

#include "platform/core/Log.h"
#include "platform/core/Session.h"
#include "platform/notifications/NotificationCenter.h"

namespace gm {

bool SessionNotice::showIfNeeded() {
  if (shown_ || !isWaylandSession()) return false;
  shown_ = true;
  logLine(QStringLiteral("[AppDelegate] Wayland session: the global hotkey and reading words from the screen "
                         "need an X11 session; Glossmere keeps running."));
  NotificationRequest request;
  request.identifier = kIdentifier;
  request.content.title = kTitle;
  request.content.body = kBody;
  // Requests are delivered after a positive interval; a second is soon enough.
  request.timeInterval = 1;
  // The request is passed as a parameter because the coroutine frame keeps parameters alive; a
  // capture would die with the temporary lambda at the first suspension.
  [](NotificationRequest r) -> QCoro::Task<> {
    if (auto error = co_await NotificationCenter::current().add(std::move(r)))
      logLine(QStringLiteral("[AppDelegate] Could not post the Wayland session notice: %1").arg(error->localizedDescription));
  }(std::move(request));
  return true;
}

}  // namespace gm
