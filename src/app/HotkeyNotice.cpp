/*
 * Builds the notice that names an unavailable hotkey and hands it to the notification center
 * without waiting for the result; a failed post ends as a log line.
 */
#include "app/HotkeyNotice.h"

#include "platform/core/Log.h"
#include "platform/notifications/NotificationCenter.h"

namespace gm {

QString HotkeyNotice::title(const QString& hotkey) {
  return QStringLiteral("The hotkey %1 is not available").arg(hotkey);
}

QString HotkeyNotice::body() {
  return QStringLiteral(
      "Another application or the desktop may already use it, so pressing it looks nothing up. Open Settings from "
      "the Glossmere icon in the system tray to choose a different hotkey.");
}

void HotkeyNotice::post(const QString& hotkey) {
  NotificationRequest request;
  request.identifier = kIdentifier;
  request.content.title = title(hotkey);
  request.content.body = body();
  // Requests are delivered after a positive interval; a second is soon enough.
  request.timeInterval = 1;
  // The request travels as a by-value parameter, which the coroutine frame keeps after post()
  // returns. A capture would live in the temporary lambda, which is gone by the time co_await
  // resumes.
  [](NotificationRequest r) -> QCoro::Task<> {
    if (auto error = co_await NotificationCenter::current().add(std::move(r)))
      logLine(QStringLiteral("[AppDelegate] Could not post the hotkey notice: %1").arg(error->localizedDescription));
  }(std::move(request));
}

}  // namespace gm
