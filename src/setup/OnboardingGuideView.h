#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/translation/TranslationEngine.h"
#include "setup/ReminderFrequency.h"

class QPushButton;
class QVBoxLayout;

namespace gm {

class AccessibilityPermissionManager;
class HotkeyManager;
class KeyEventMonitors;
class OnboardingHotkeyCaptureCoordinator;
class ScreenRecordingPermissionManager;
class StepProgressDots;
class UserDefaults;

// The setup guide, content of the "setup-guide" window: welcome, learning
// language with its model preparation, hotkey, reminders, finish. Its widgets
// are rebuilt from its fields whenever one of them (or a bound default, the
// hotkey or a permission) changes. Main thread only.
class OnboardingGuideView : public QWidget {
  Q_OBJECT
 public:
  struct LanguageOption {
    QString name;
    QString code;
    QString flag;
  };
  static const QList<LanguageOption>& languages();
  // The option's name for a code, else "target language".
  static QString languageName(const QString& code);

  static constexpr int kStepCount = 5;
  static constexpr int kWidth = 480;

  // What the guide works with; live() gives the shared instances.
  struct Services {
    UserDefaults* defaults = nullptr;
    HotkeyManager* hotkeyManager = nullptr;
    KeyEventMonitors* keyMonitors = nullptr;
    AccessibilityPermissionManager* accessibility = nullptr;
    ScreenRecordingPermissionManager* screenRecording = nullptr;
    // LiveTranslationService.translate(_:from:to:).
    std::function<QCoro::Task<QString>(QString, LocaleLanguage, LocaleLanguage)> translate;
    // Asks the session for screen capture and answers whether it is granted now.
    std::function<bool()> requestScreenCapture;
    static Services live();
  };

  explicit OnboardingGuideView(Services services = Services::live(), QWidget* parent = nullptr);
  ~OnboardingGuideView() override;

  // Fields.
  int currentStep() const { return currentStep_; }
  bool hasSelectedLanguage() const { return hasSelectedLanguage_; }
  bool isDownloadingModel() const { return isDownloadingModel_; }
  bool modelReady() const { return modelReady_; }
  std::optional<QString> downloadError() const { return downloadError_; }
  qint64 downloadTaskId() const { return downloadTaskId_; }
  QString targetLanguage() const;
  double notificationIntervalHours() const;
  OnboardingHotkeyCaptureCoordinator& captureCoordinator() { return *captureCoordinator_; }

  bool canContinue() const;
  void goBack();
  void goForward();

  void selectLanguage(const QString& code);
  void resumeLanguageSelectionIfNeeded();
  // Prepares the language's model; its result counts only while taskId is the latest.
  QCoro::Task<> prepareLanguageModel(QString code, qint64 taskId);
  void requestScreenRecordingAccess();
  void finishOnboarding();

  // The finish step's recap texts.
  QString hotkeyText() const;
  QString recapHoverText() const;
  QString recapSelectText() const;

  // The widgets on screen now (rebuilt with every change).
  QPushButton* backButton() const;
  QPushButton* primaryButton() const;
  // The button Return presses: the bottom bar's primary one, or "Start using
  // Glossmere" on the last step; none while it is disabled.
  QPushButton* defaultButton() const;
  StepProgressDots* progressDots() const { return dots_; }
  QWidget* stepContent() const { return stepContent_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 signals:
  // After the widgets were rebuilt.
  void rebuilt();

 private:
  void setStep(int step);
  void scheduleRebuild();
  void rebuild();
  void updateBottomBar();
  void activateForCapture();
  QWidget* buildWelcome();
  QWidget* buildLanguageStep();
  QWidget* buildHotkeyStep();
  QWidget* buildRemindersStep();
  QWidget* buildFinishStep();
  QWidget* header(const QString& title, const QString& subtitle);
  QWidget* permissionRow(const QString& title, bool granted, const QString& detail, std::function<void()> request,
                         std::function<void()> openSettings);

  Services services_;
  int currentStep_ = 0;
  bool hasSelectedLanguage_ = false;
  bool isDownloadingModel_ = false;
  bool modelReady_ = false;
  std::optional<QString> downloadError_;
  qint64 downloadTaskId_ = 0;
  OnboardingHotkeyCaptureCoordinator* captureCoordinator_;

  QVBoxLayout* stepArea_ = nullptr;
  QWidget* stepContent_ = nullptr;
  int builtStep_ = -1;
  QPushButton* back_ = nullptr;
  QPushButton* primary_ = nullptr;
  StepProgressDots* dots_ = nullptr;
  bool rebuildPending_ = false;
};

}  // namespace gm
