/*
 * Caches whether screen capture is allowed and signals when the answer flips. The repeating timer
 * and outside callers share one refresh, so whichever notices a change first announces it and the
 * other stays silent.
 */
#include "lookup/ScreenRecordingPermissionManager.h"

#include <QUrl>

#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/workspace/Workspace.h"

namespace gm {

namespace {
constexpr int kPollMilliseconds = 1500;
}

ScreenRecordingPermissionManager& ScreenRecordingPermissionManager::shared() {
  static ScreenRecordingPermissionManager* instance = [] {
    auto* m = new ScreenRecordingPermissionManager;
    m->start();
    return m;
  }();
  return *instance;
}

ScreenRecordingPermissionManager::ScreenRecordingPermissionManager() = default;

void ScreenRecordingPermissionManager::start() {
  // The first answer is stored without a signal, so code that connects must read isGranted() for
  // the starting value.
  isGranted_ = readGrant();
  startPolling();
}

bool ScreenRecordingPermissionManager::readGrant() const { return screen_capture_access::preflight(); }

void ScreenRecordingPermissionManager::startPolling() {
  if (pollTimer_) pollTimer_->deleteLater();
  auto* timer = new QTimer(this);
  timer->setInterval(kPollMilliseconds);
  connect(timer, &QTimer::timeout, this, &ScreenRecordingPermissionManager::pollTick);
  timer->start();
  pollTimer_ = timer;
}

void ScreenRecordingPermissionManager::pollTick() { refreshGrantedState(); }

void ScreenRecordingPermissionManager::refreshGrantedState() {
  const bool granted = readGrant();
  if (granted == isGranted_) return;
  // Stored before the signal, so a slot that refreshes again finds no difference and does not emit
  // the same change twice.
  isGranted_ = granted;
  emit isGrantedChanged(granted);
}

void ScreenRecordingPermissionManager::openSystemSettings() {
  const QUrl url(kSettingsAddress);
  if (!url.isValid()) return;
  Workspace::openUrl(url);
}

}  // namespace gm
