#pragma once

#include <QObject>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/SessionNotice.h"
#include "platform/notifications/NotificationCenter.h"

class QMenu;
class QSystemTrayIcon;

namespace gm {

// The application's start-up and shutdown, its tray item, and what it does with
// answered reminders.
class AppDelegate : public QObject, public NotificationCenterDelegate {
  Q_OBJECT
 public:
  explicit AppDelegate(QObject* parent = nullptr);
  ~AppDelegate() override;

  void applicationDidFinishLaunching();
  void applicationWillTerminate();

  // Another start of the program asked for the menu: shown at the pointer.
  void showMenuAtPointer();

  void didReceiveResponse(const NotificationResponse& response, std::function<void()> completionHandler) override;
  void willPresent(const Notification& notification,
                   std::function<void(PresentationOptions)> completionHandler) override;

 private:
  void installTrayItem();
  QCoro::Task<> readNotificationSettings();

  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  SessionNotice sessionNotice_;
};

}  // namespace gm
