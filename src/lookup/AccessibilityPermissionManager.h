#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <qcoro/qcorotask.h>

namespace gm {

// Whether this process may read other applications' interfaces, kept current by a
// poll every 1.5 seconds; isTrustedChanged fires only when the answer changes.
class AccessibilityPermissionManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isTrusted READ isTrusted NOTIFY isTrustedChanged)

 public:
  // The desktop services the manager relies on; live() wires the real ones.
  struct Platform {
    std::function<bool()> isTrustedNow;            // a first answer, at creation
    std::function<QCoro::Task<bool>()> readTrusted;
    std::function<QCoro::Task<bool>()> prompt;     // asks for the grant
    std::function<void()> activateApplication;
    std::function<bool(const QUrl&)> openUrl;
    static Platform live();
  };

  static constexpr int kPollIntervalMs = 1500;
  static const QString kSystemSettingsAddress;

  // Created on first use; never released.
  static AccessibilityPermissionManager& shared();
  explicit AccessibilityPermissionManager(Platform platform, QObject* parent = nullptr);

  bool isTrusted() const { return isTrusted_; }

  // Asks for the grant, then re-reads it.
  void requestAccess();
  void openSystemSettings();
  // Reads the answer now and stores it when it differs.
  void refreshTrustedState();

 signals:
  void isTrustedChanged(bool isTrusted);

 private:
  void startPolling();
  void pollTick();
  QCoro::Task<> refresh();
  QCoro::Task<> request();
  void store(bool trusted);

  bool isTrusted_ = false;
  QTimer* pollTimer_ = nullptr;
  Platform platform_;
};

}  // namespace gm
