#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/hotkey/KeyEvent.h"

namespace gm {

class HotkeyManager;

// The setup guide's hotkey recording: while capturing, the next key press that
// reaches the application becomes the hotkey when a modifier is held; a bare key
// is refused with an explanation and Escape cancels. Every key press is consumed
// while capturing. Main thread only.
class OnboardingHotkeyCaptureCoordinator : public QObject {
  Q_OBJECT
 public:
  static constexpr quint32 kEscapeKeyCode = 53;

  OnboardingHotkeyCaptureCoordinator(HotkeyManager& hotkeyManager, KeyEventMonitors& monitors,
                                     QObject* parent = nullptr);
  ~OnboardingHotkeyCaptureCoordinator() override;

  bool isCapturing() const { return isCapturing_; }
  std::optional<QString> validationMessage() const { return validationMessage_; }
  bool hasMonitor() const { return monitor_ != nullptr; }

  // Brings the window that shows the capture to the front with keyboard focus,
  // so that the next key press comes to this application.
  std::function<void()> activateApplication;

  void startCapture();
  void stopCapture();
  void handleKeyDown(const KeyEvent& event);

  // The refusal of a key pressed without a modifier.
  static QString bareKeyMessage(const QString& keyName);

 signals:
  void isCapturingChanged();
  void validationMessageChanged();

 private:
  void removeMonitor();
  void setCapturing(bool capturing);
  void setValidationMessage(std::optional<QString> message);

  HotkeyManager& hotkeyManager_;
  KeyEventMonitors& monitors_;
  bool isCapturing_ = false;
  std::optional<QString> validationMessage_;
  std::unique_ptr<KeyEventMonitor> monitor_;
  std::shared_ptr<bool> monitorActive_;
  bool handlingKey_ = false;
};

}  // namespace gm
