#pragma once

#include <QObject>
#include <QUrl>
#include <memory>

#include <qcoro/qcorotask.h>

#include "setup/UpdateChecker.h"
#include "setup/UpdateWindow.h"

namespace gm {

// The address of the release feed the update check reads; made once, kept for the process.
const QUrl& updateFeedURL();

// The feed the updater is made with: the address in GLOSSMERE_UPDATE_FEED when that is
// set (a mirror, or a test's own server), else updateFeedURL(). Read when the updater is made.
QUrl configuredUpdateFeedURL();

// The running program's version: the build's project version.
const SemanticVersion& applicationVersion();

// The updater of the application: a feed checker and the window that shows
// what it found. It starts no check by itself.
class UpdateController : public QObject {
  Q_OBJECT
 public:
  UpdateController(QUrl feedUrl, SemanticVersion runningVersion, QObject* parent = nullptr);
  ~UpdateController() override;

  // The user asked for a check: while one runs its window comes to the front;
  // otherwise a new check starts in the (re)shown window.
  void checkForUpdates();

  bool isChecking() const { return checking_; }
  UpdateChecker& checker() { return checker_; }
  UpdateWindow& window() { return *window_; }

 signals:
  void checkFinished();

 private:
  QCoro::Task<> runCheck();

  UpdateChecker checker_;
  std::unique_ptr<UpdateWindow> window_;
  bool checking_ = false;
};

// The one holder of the updater, created at the first "Check for Updates…".
class UpdaterManager {
 public:
  static UpdaterManager& shared();
  // The instance when something has asked for it, else none (nothing is made at launch).
  static UpdaterManager* existing();

  UpdateController& controller() { return *controller_; }

 private:
  UpdaterManager();
  std::unique_ptr<UpdateController> controller_;
};

}  // namespace gm
