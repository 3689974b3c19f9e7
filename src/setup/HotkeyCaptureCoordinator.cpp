/*
 * Turns raw key events into a stored lookup hotkey. While a capture runs, one monitor receives key
 * presses and another modifier changes; both lead to handleCapturedCombo, which refuses the
 * combination, registers it, or parks it as a pending conflict. All three outcomes go through
 * stopCapture, which drops the monitors and clears the chord state. A pending conflict outlives
 * the capture and waits for applyPendingConflict or clearPendingConflict.
 */
#include "setup/HotkeyCaptureCoordinator.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "lookup/HotkeyManager.h"
#include "platform/hotkey/HotkeyRegistrar.h"

namespace gm {

namespace {
constexpr quint32 kEscapeKeyCode = 53;
}

HotkeyCaptureCoordinator::Services HotkeyCaptureCoordinator::Services::live() {
  Services s;
  s.hotkeyManager = &HotkeyManager::shared();
  s.monitors = &KeyEventMonitors::system();
  s.registrar = &HotkeyRegistrar::system();
  s.activateApplication = [] {
    // Without a window of its own, the capture brings the application's window forward.
    QWidget* w = QApplication::activeWindow();
    if (!w) {
      // With no active window, the first visible top-level window that accepts focus is taken; one
      // that refuses focus would not receive the key presses.
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && !(top->windowFlags() & Qt::WindowDoesNotAcceptFocus)) {
          w = top;
          break;
        }
      }
    }
    if (!w) return;
    w->raise();
    w->activateWindow();
  };
  return s;
}

// The manager, monitors and registrar are used without a null check, so they must be set and
// outlive this object. activateApplication may be empty.
HotkeyCaptureCoordinator::HotkeyCaptureCoordinator(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

HotkeyCaptureCoordinator::~HotkeyCaptureCoordinator() = default;

QString HotkeyCaptureCoordinator::refusalMessage(const QString& keyName) {
  return QStringLiteral("\u201C") + keyName +
         QStringLiteral("\u201D by itself would stop that key from typing normally. Use a modifier combo like Alt+") +
         keyName + QStringLiteral(", Ctrl+") + keyName + QStringLiteral(", or the default Ctrl+Alt+Space.");
}

void HotkeyCaptureCoordinator::startCapture() {
  setCapturing(true);
  setValidationMessage(std::nullopt);
  if (services_.activateApplication) services_.activateApplication();
  lastHeldModifiers_ = 0;
  chordSpent_ = false;
  QPointer<HotkeyCaptureCoordinator> weak(this);
  // Every key-down of the application is swallowed while capturing, also
  // after the coordinator is gone.
  keyDownMonitor_ = services_.monitors->addLocalMonitor(kKeyDownMask, [weak](const KeyEvent& event) {
    if (weak) weak->handleKeyDown(event);
    return false;
  });
  flagsMonitor_ = services_.monitors->addLocalMonitor(kFlagsChangedMask, [weak](const KeyEvent& event) {
    if (weak) weak->handleFlagsChanged(event);
    // Modifier changes are let through, unlike key presses, so the rest of the application still
    // sees modifiers go up and down.
    return true;
  });
}

void HotkeyCaptureCoordinator::handleKeyDown(const KeyEvent& event) {
  if (event.type != KeyEventType::KeyDown) return;
  // A key with no Carbon code (Insert, a media key) cannot be stored; it is
  // swallowed and the capture goes on. The modifiers held with it made a
  // shortcut, not a modifier-only hotkey: their release captures nothing.
  if (!event.keyCode) {
    if (event.modifierFlags & kModifierFlagsMask) {
      lastHeldModifiers_ = 0;
      chordSpent_ = true;
    }
    return;
  }
  // Tested before the modifiers are looked at, so Ctrl+Escape cancels too and no combination with
  // Escape can be captured.
  if (*event.keyCode == kEscapeKeyCode) {
    stopCapture();
    return;
  }
  handleCapturedCombo(*event.keyCode, HotkeyManager::carbonModifiers(event.modifierFlags));
}

void HotkeyCaptureCoordinator::handleFlagsChanged(const KeyEvent& event) {
  if (event.type != KeyEventType::FlagsChanged) return;
  const quint64 held = event.modifierFlags & kModifierFlagsMask;
  if (held != 0) {
    // X reports each modifier key on its own: keep the whole set held now.
    if (!chordSpent_) lastHeldModifiers_ = held;
    return;
  }
  chordSpent_ = false;
  // Zero here means there is no candidate: the chord was spent, or the change touched no flag
  // inside the mask.
  if (lastHeldModifiers_ == 0) return;
  const quint32 modifiers = HotkeyManager::carbonModifiers(lastHeldModifiers_);
  lastHeldModifiers_ = 0;
  handleCapturedCombo(HotkeyManager::kModifierOnlyKeyCode, modifiers);
}

void HotkeyCaptureCoordinator::handleCapturedCombo(quint32 keyCode, quint32 modifiers) {
  HotkeyManager& manager = *services_.hotkeyManager;
  // A modifier-only chord arrives with modifiers other than 0, so it passes this test.
  if (modifiers == 0 && HotkeyManager::isTypingKey(keyCode)) {
    setValidationMessage(refusalMessage(HotkeyManager::displayString(keyCode, 0)));
    stopCapture();
    return;
  }
  const auto conflict = HotkeyConflictChecker::check(
      keyCode, modifiers, std::make_pair(manager.currentKeyCode(), manager.currentModifiers()), *services_.registrar);
  if (!conflict) {
    // A refusal shows up as the manager's registration error.
    manager.updateHotkey(keyCode, modifiers);
    setValidationMessage(std::nullopt);
  } else {
    setPendingConflict(PendingConflict{keyCode, modifiers, *conflict});
  }
  stopCapture();
}

// May be called with no capture running: the monitors are already empty and setCapturing sends no
// signal when nothing changes.
void HotkeyCaptureCoordinator::stopCapture() {
  keyDownMonitor_.reset();
  flagsMonitor_.reset();
  lastHeldModifiers_ = 0;
  chordSpent_ = false;
  setCapturing(false);
}

void HotkeyCaptureCoordinator::applyPendingConflict() {
  if (!pendingConflict_) return;
  // A copy, because clearing the pending conflict destroys the stored one, and a slot reacting to
  // updateHotkey could do so early.
  const PendingConflict pending = *pendingConflict_;
  services_.hotkeyManager->updateHotkey(pending.keyCode, pending.modifiers);
  setPendingConflict(std::nullopt);
  setValidationMessage(std::nullopt);
}

void HotkeyCaptureCoordinator::clearPendingConflict() {
  setPendingConflict(std::nullopt);
  setValidationMessage(std::nullopt);
}

void HotkeyCaptureCoordinator::setCapturing(bool capturing) {
  if (capturing == isCapturing_) return;
  isCapturing_ = capturing;
  emit isCapturingChanged();
}

void HotkeyCaptureCoordinator::setValidationMessage(std::optional<QString> message) {
  if (message == validationMessage_) return;
  validationMessage_ = std::move(message);
  emit validationMessageChanged();
}

void HotkeyCaptureCoordinator::setPendingConflict(std::optional<PendingConflict> conflict) {
  // Two conflicts are not compared, so replacing one with another signals even if they are equal;
  // going from none to none is silent.
  if (!conflict && !pendingConflict_) return;
  pendingConflict_ = std::move(conflict);
  emit pendingConflictChanged();
}

}  // namespace gm
