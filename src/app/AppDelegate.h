#pragma once

#include <QIcon>
#include <QObject>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/SessionNotice.h"
#include "platform/notifications/NotificationCenter.h"

class QSystemTrayIcon;

namespace gm {

class MenuBarView;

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
  MenuBarView* menuBarView() const { return menuBar_.get(); }

  // Glossmere's own icon: the tray's and every window's.
  static QIcon applicationIcon();

  void didReceiveResponse(const NotificationResponse& response, std::function<void()> completionHandler) override;
  void willPresent(const Notification& notification,
                   std::function<void(PresentationOptions)> completionHandler) override;

 private:
  void installTrayItem();
  QCoro::Task<> readNotificationSettings();

  std::unique_ptr<MenuBarView> menuBar_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  SessionNotice sessionNotice_;
  QString warmedLanguage_;  // the learning language whose data was loaded ahead
};

}  // namespace gm
