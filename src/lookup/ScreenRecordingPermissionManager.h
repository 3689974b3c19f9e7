#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace gm {

// Whether the screen may be read for the text-recognition fallback. Reads the
// session's answer when created, then every 1.5 seconds, and announces only
// changes. Main thread; one shared instance, created on first use, never released.
class ScreenRecordingPermissionManager : public QObject {
  Q_OBJECT
 public:
  static ScreenRecordingPermissionManager& shared();

  bool isGranted() const { return isGranted_; }

  // Reads the session's answer and stores it if it differs (views call this
  // when they appear, and after asking for the grant).
  void refreshGrantedState();
  // Opens the desktop's screen-capture settings, where one exists.
  void openSystemSettings();

  static inline const QString kSettingsAddress =
      QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");

 signals:
  void isGrantedChanged(bool isGranted);

 protected:
  ScreenRecordingPermissionManager();
  // Reads the first answer and starts the poll (after construction, so that
  // the answer comes from the most derived class).
  void start();
  void startPolling();
  void pollTick();
  // The session's answer; overridden by tests only to drive the poll.
  virtual bool readGrant() const;

 private:
  bool isGranted_ = false;
  QPointer<QTimer> pollTimer_;
};

}  // namespace gm
