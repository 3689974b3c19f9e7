/*
 * Holds the application's single updater and runs its checks. UpdaterManager::shared() makes the
 * UpdateController on first use; checkForUpdates() then starts runCheck(), a coroutine that shows
 * the busy window, waits for the checker and shows its outcome. The checking_ flag keeps a second
 * check from starting meanwhile.
 */
#include "setup/UpdaterManager.h"

#include "platform/core/Log.h"

#ifndef GLOSSMERE_VERSION
#error "GLOSSMERE_VERSION must be defined by the build (the project version)"
#endif

namespace gm {

const QUrl& updateFeedURL() {
  static const QUrl url(QStringLiteral("https://glossmere.app/releases/latest.json"));
  return url;
}

QUrl configuredUpdateFeedURL() {
  const QString configured = qEnvironmentVariable("GLOSSMERE_UPDATE_FEED");
  // Anything but an https address is refused by the check itself, with its reason.
  return configured.isEmpty() ? updateFeedURL() : QUrl(configured, QUrl::StrictMode);
}

const SemanticVersion& applicationVersion() {
  static const SemanticVersion version = [] {
    const auto parsed = SemanticVersion::parse(QStringLiteral(GLOSSMERE_VERSION));
    if (!parsed) logLine(QStringLiteral("[UpdaterManager] The build version is not a semantic version: " GLOSSMERE_VERSION));
    // A version that does not parse is logged once and counts as 0.0.0.
    return parsed.value_or(SemanticVersion{});
  }();
  return version;
}

// ---- UpdateController

UpdateController::UpdateController(QUrl feedUrl, SemanticVersion runningVersion, QObject* parent)
    : QObject(parent), checker_(std::move(feedUrl), std::move(runningVersion)) {}

UpdateController::~UpdateController() = default;

void UpdateController::checkForUpdates() {
  // Made at the first request and then kept; window() must not be called before that.
  if (!window_) window_ = std::make_unique<UpdateWindow>();
  if (checking_) {
    window_->bringToFront();
    return;
  }
  // QCoro tasks start at once and run on although the returned task is dropped.
  runCheck();
}

QCoro::Task<> UpdateController::runCheck() {
  checking_ = true;
  window_->showChecking();
  window_->bringToFront();
  const UpdateCheckOutcome outcome = co_await checker_.check();
  window_->showOutcome(outcome);
  // Cleared before the signal, so a connected slot can start the next check.
  checking_ = false;
  emit checkFinished();
}

// ---- UpdaterManager

namespace {
UpdaterManager* instance = nullptr;
}

UpdaterManager::UpdaterManager()
    : controller_(std::make_unique<UpdateController>(configuredUpdateFeedURL(), applicationVersion())) {}

UpdaterManager& UpdaterManager::shared() {
  // Kept for the whole process, like the framework controller it stands for.
  if (!instance) instance = new UpdaterManager;
  return *instance;
}

UpdaterManager* UpdaterManager::existing() { return instance; }

}  // namespace gm
