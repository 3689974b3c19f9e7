#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "setup/HotkeyCaptureCoordinator.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;


namespace gm {

class AccessibilityPermissionManager;
class DurationStepper;
class HotkeyManager;
class ScreenRecordingPermissionManager;
class TextSlot;

// The content of the "settings" window: one scrolling column of seven section
// cards for the hotkey, the appearance, passage auto-saving, the two word-lookup
// modes with their permissions, the overlay durations and the reminder
// frequency. Every control writes its preference at once; the appearance is
// applied, the reminders re-planned and a captured hotkey registered at once.
class SettingsView : public QWidget {
  Q_OBJECT
 public:
  struct Services {
    HotkeyManager* hotkeyManager = nullptr;
    AccessibilityPermissionManager* accessibility = nullptr;
    ScreenRecordingPermissionManager* screenRecording = nullptr;
    // The capture's key monitors and the conflict check's registrar.
    KeyEventMonitors* monitors = nullptr;
    HotkeyRegistrar* registrar = nullptr;
    // Starts a re-plan of the reminders; the view does not wait for it.
    std::function<void()> rescheduleReminders;
    std::function<bool(const QUrl&)> openUrl;
    // Asks the session for the screen-capture grant (its answer is read afresh).
    std::function<void()> requestScreenCaptureAccess;
    static Services live();
  };

  static inline const QString kNotificationSettingsAddress =
      QStringLiteral("x-apple.systempreferences:com.apple.preference.notifications");
  static inline const QString kAlertTitle = QStringLiteral("Possible Hotkey Conflict");

  explicit SettingsView(Services services = Services::live(), QWidget* parent = nullptr);
  ~SettingsView() override;

  HotkeyCaptureCoordinator& captureCoordinator() { return coordinator_; }
  // The conflict alert while it is presented: answered by the user, or by a
  // test through its buttons.
  QMessageBox* conflictAlert() const { return alert_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* buildHotkeySection();
  QWidget* buildAppearanceSection();
  QWidget* buildPassageSection();
  QWidget* buildAccessibilitySection();
  QWidget* buildOcrSection();
  QWidget* buildDurationSection();
  QWidget* buildNotificationSection();
  QWidget* permissionRow(const QString& name, bool granted, const std::function<void()>& request,
                         const std::function<void()>& openSettings);

  void refreshPermissionStates();
  void requestScreenRecordingAccess();
  void rescheduleReminders();
  void openNotificationSettings();

  void updateHotkeyRow();
  void updateHotkeyTexts();
  void updateAccessibilityRow();
  void updateScreenRecordingRow();
  void updateFromDefaults();
  void updateConflictAlert();
  void activateForCapture();

  Services services_;
  HotkeyCaptureCoordinator coordinator_;
  bool updating_ = false;
  // The reminder frequency last shown; none before the first.
  std::optional<double> shownIntervalHours_;

  QHBoxLayout* hotkeyControls_ = nullptr;
  TextSlot* hotkeyCaption_ = nullptr;
  TextSlot* validationText_ = nullptr;
  TextSlot* registrationErrorText_ = nullptr;
  QButtonGroup* appearanceGroup_ = nullptr;
  QCheckBox* passageAutoSave_ = nullptr;
  QCheckBox* wordHover_ = nullptr;
  QCheckBox* ocrFallback_ = nullptr;
  QHBoxLayout* accessibilityRow_ = nullptr;
  QHBoxLayout* screenRecordingRow_ = nullptr;
  QWidget* ocrGrantCaption_ = nullptr;
  DurationStepper* wordDuration_ = nullptr;
  DurationStepper* passageDuration_ = nullptr;
  QComboBox* frequency_ = nullptr;
  QHBoxLayout* notificationRow_ = nullptr;
  QPointer<QMessageBox> alert_;
};

}  // namespace gm
