#include "setup/OnboardingHotkeyCaptureCoordinator.h"

#include <QPointer>
#include <QTimer>

#include "lookup/HotkeyManager.h"

namespace gm {

OnboardingHotkeyCaptureCoordinator::OnboardingHotkeyCaptureCoordinator(HotkeyManager& hotkeyManager,
                                                                       KeyEventMonitors& monitors, QObject* parent)
    : QObject(parent), hotkeyManager_(hotkeyManager), monitors_(monitors) {}

// A monitor still installed would outlive the handler's target: remove it with us.
OnboardingHotkeyCaptureCoordinator::~OnboardingHotkeyCaptureCoordinator() { removeMonitor(); }

QString OnboardingHotkeyCaptureCoordinator::bareKeyMessage(const QString& n) {
  return QStringLiteral("\u201C") + n +
         QStringLiteral("\u201D by itself would stop that key from typing normally. Use a modifier combo like Alt+") +
         n + QStringLiteral(", Ctrl+") + n + QStringLiteral(", or the default Ctrl+Alt+Space.");
}

void OnboardingHotkeyCaptureCoordinator::startCapture() {
  setCapturing(true);
  setValidationMessage(std::nullopt);
  if (activateApplication) activateApplication();
  removeMonitor();
  // A fresh flag for this capture: an earlier handler keeps its own, which removeMonitor has
  // already set to false.
  auto active = std::make_shared<bool>(true);
  monitorActive_ = active;
  QPointer<OnboardingHotkeyCaptureCoordinator> self(this);
  monitor_ = monitors_.addLocalMonitor(kKeyDownMask, [self, active](const KeyEvent& event) {
    if (!*active || !self) return true;  // a capture that ended lets keys through
    self->handlingKey_ = true;
    self->handleKeyDown(event);
    // The key may have led a listener to delete the coordinator, so self is tested again.
    if (self) self->handlingKey_ = false;
    return false;  // consumed: no key press reaches the guide's controls while capturing
  });
}

void OnboardingHotkeyCaptureCoordinator::stopCapture() {
  removeMonitor();
  setCapturing(false);
}

void OnboardingHotkeyCaptureCoordinator::removeMonitor() {
  if (monitorActive_) *monitorActive_ = false;
  monitorActive_.reset();
  if (!monitor_) return;
  if (handlingKey_) {
    // Called from the monitor's own handler: it goes once that call has returned.
    std::shared_ptr<KeyEventMonitor> ending(std::move(monitor_));
    // The empty lambda holds the last reference, so the monitor is destroyed together with the
    // timer's callback.
    QTimer::singleShot(0, [ending] {});
  } else {
    monitor_.reset();
  }
}

void OnboardingHotkeyCaptureCoordinator::handleKeyDown(const KeyEvent& event) {
  if (event.type != KeyEventType::KeyDown) return;
  // A key without a Carbon code is handled like any other: named by the
  // keyboard when refused, refused by the hotkey manager when modified.
  const std::optional<quint32> k = event.keyCode;
  const quint32 m = HotkeyManager::carbonModifiers(event.modifierFlags);
  if (k == kEscapeKeyCode) {
    stopCapture();
    return;
  }
  if (m == 0) {
    setValidationMessage(bareKeyMessage(k ? HotkeyManager::keyName(*k) : event.keyName));
    stopCapture();
    return;
  }
  hotkeyManager_.updateHotkey(k, m);
  setValidationMessage(std::nullopt);
  stopCapture();
}

void OnboardingHotkeyCaptureCoordinator::setCapturing(bool capturing) {
  if (isCapturing_ == capturing) return;
  isCapturing_ = capturing;
  emit isCapturingChanged();
}

void OnboardingHotkeyCaptureCoordinator::setValidationMessage(std::optional<QString> message) {
  if (validationMessage_ == message) return;
  validationMessage_ = std::move(message);
  emit validationMessageChanged();
}

}  // namespace gm
