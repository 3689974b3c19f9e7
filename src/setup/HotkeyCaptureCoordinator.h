#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "lookup/HotkeyConflictChecker.h"
#include "platform/hotkey/KeyEvent.h"

namespace gm {

class HotkeyManager;
class HotkeyRegistrar;

// Records a new lookup hotkey in the settings window: the next key press (with
// whatever modifiers are held) or the release of a modifier-only chord. A bare
// typing key is refused with an explanation; anything else goes through the
// conflict check and is registered at once, or held as a pending conflict for
// the user to decide. Main thread only.
class HotkeyCaptureCoordinator : public QObject {
  Q_OBJECT
 public:
  struct PendingConflict {
    quint32 keyCode;
    quint32 modifiers;
    HotkeyConflictChecker::Conflict conflict;
  };

  // The services the capture uses; live() gives the application's own.
  struct Services {
    HotkeyManager* hotkeyManager = nullptr;
    KeyEventMonitors* monitors = nullptr;
    // Where the conflict check test-registers a candidate.
    HotkeyRegistrar* registrar = nullptr;
    // Brings the window that captures to the front with keyboard focus.
    std::function<void()> activateApplication;
    static Services live();
  };

  // The modifier flags a modifier-only hotkey is made of: shift, control, option, command.
  static constexpr quint64 kModifierFlagsMask = 0x1E0000;

  explicit HotkeyCaptureCoordinator(Services services = Services::live(), QObject* parent = nullptr);
  ~HotkeyCaptureCoordinator() override;

  bool isCapturing() const { return isCapturing_; }
  const std::optional<PendingConflict>& pendingConflict() const { return pendingConflict_; }
  const std::optional<QString>& validationMessage() const { return validationMessage_; }
  quint64 lastHeldModifiers() const { return lastHeldModifiers_; }
  bool hasMonitors() const { return keyDownMonitor_ || flagsMonitor_; }

  void setActivateApplication(std::function<void()> activate) { services_.activateApplication = std::move(activate); }

  void startCapture();
  // Cancels a running capture; also the end of every capture.
  void stopCapture();
  // "Use Anyway": registers the pending candidate.
  void applyPendingConflict();
  // "Choose Different" and every dismissal of the alert.
  void clearPendingConflict();

  void handleKeyDown(const KeyEvent& event);
  void handleFlagsChanged(const KeyEvent& event);
  void handleCapturedCombo(quint32 keyCode, quint32 modifiers);

  // Why a bare typing key is refused, naming the key.
  static QString refusalMessage(const QString& keyName);

 signals:
  void isCapturingChanged();
  void pendingConflictChanged();
  void validationMessageChanged();

 private:
  void setCapturing(bool capturing);
  void setValidationMessage(std::optional<QString> message);
  void setPendingConflict(std::optional<PendingConflict> conflict);

  Services services_;
  bool isCapturing_ = false;
  std::optional<PendingConflict> pendingConflict_;
  std::optional<QString> validationMessage_;
  std::unique_ptr<KeyEventMonitor> keyDownMonitor_;
  std::unique_ptr<KeyEventMonitor> flagsMonitor_;
  quint64 lastHeldModifiers_ = 0;
  // A key without a code went down with the modifiers held: no modifier-only
  // candidate until every modifier is up.
  bool chordSpent_ = false;
};

}  // namespace gm
