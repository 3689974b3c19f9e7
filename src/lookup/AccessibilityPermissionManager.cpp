/*
 * Keeps a cached copy of the accessibility grant and announces its changes. The constructor takes
 * a first synchronous reading, then a repeating timer runs refresh(), while requestAccess()
 * prompts and reads again. Both coroutines finish in store(), which alone changes the flag after
 * construction and emits the signal.
 */
#include "lookup/AccessibilityPermissionManager.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "platform/accessibility/AccessibilityAccess.h"
#include "platform/workspace/Workspace.h"

namespace gm {

const QString AccessibilityPermissionManager::kSystemSettingsAddress =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");

AccessibilityPermissionManager::Platform AccessibilityPermissionManager::Platform::live() {
  Platform p;
  p.isTrustedNow = &accessibility::isEnabledNow;
  p.readTrusted = &accessibility::readEnabled;
  p.prompt = &accessibility::enable;
  p.activateApplication = [] {
    // The application has no dock icon to activate: bring its own window forward.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // Hidden windows and those that refuse focus are passed over; the first remaining one is
      // activated.
      if (w->isVisible() && !(w->windowFlags() & Qt::WindowDoesNotAcceptFocus)) {
        w->raise();
        w->activateWindow();
        return;
      }
    }
  };
  p.openUrl = &Workspace::openUrl;
  return p;
}

AccessibilityPermissionManager& AccessibilityPermissionManager::shared() {
  static auto* manager = new AccessibilityPermissionManager(Platform::live());
  return *manager;
}

AccessibilityPermissionManager::AccessibilityPermissionManager(Platform platform, QObject* parent)
    : QObject(parent), platform_(std::move(platform)) {
  // Assigned directly, without a signal, since nobody can be connected yet.
  isTrusted_ = platform_.isTrustedNow();
  startPolling();
}

void AccessibilityPermissionManager::startPolling() {
  // Deleting the earlier timer first keeps a second call from doubling the poll; on the first call
  // the pointer is null.
  delete pollTimer_;
  pollTimer_ = new QTimer(this);
  pollTimer_->setInterval(kPollIntervalMs);
  connect(pollTimer_, &QTimer::timeout, this, &AccessibilityPermissionManager::pollTick);
  pollTimer_->start();
}

void AccessibilityPermissionManager::pollTick() { refreshTrustedState(); }

// The returned task is dropped; the coroutine carries on without it.
void AccessibilityPermissionManager::refreshTrustedState() { refresh(); }

QCoro::Task<> AccessibilityPermissionManager::refresh() {
  // The manager may be destroyed while the coroutine is suspended, so self is checked before any
  // member is touched again.
  QPointer<AccessibilityPermissionManager> self(this);
  const bool trusted = co_await platform_.readTrusted();
  if (self) self->store(trusted);
}

void AccessibilityPermissionManager::store(bool trusted) {
  if (trusted == isTrusted_) return;
  isTrusted_ = trusted;
  emit isTrustedChanged(trusted);
}

void AccessibilityPermissionManager::requestAccess() { request(); }

QCoro::Task<> AccessibilityPermissionManager::request() {
  QPointer<AccessibilityPermissionManager> self(this);
  platform_.activateApplication();
  co_await platform_.prompt();  // its answer is not used: the state is read afresh
  // platform_ is a member too, so it must not be used once the manager is gone.
  if (!self) co_return;
  const bool trusted = co_await self->platform_.readTrusted();
  if (self) self->store(trusted);
}

void AccessibilityPermissionManager::openSystemSettings() {
  const QUrl url(kSystemSettingsAddress);
  if (url.isValid()) platform_.openUrl(url);
}

}  // namespace gm
