#pragma once

#include <QWidget>
#include <functional>

namespace gm {

class AccessibilityPermissionManager;
class ScreenRecordingPermissionManager;
class StatusBadge;

// Explains one desktop grant, shows its live state and, while it is missing,
// offers to ask for it. The request items exist only while the grant is missing.
class PermissionView : public QWidget {
  Q_OBJECT
 public:
  bool granted() const { return granted_; }
  StatusBadge* badge() const { return badge_; }
  // The request items (buttons and notes), present only while not granted.
  QWidget* requestItems() const { return requestItems_; }
  // 460 points wide, as tall as the content needs at that width.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // Shows a new state of the grant: the badge swaps, the request items come or go.
  void setGranted(bool granted);

 protected:
  struct Texts {
    QString symbol;
    bool purpleTile = false;
    QString title;
    QString firstText;
    QString secondText;
    QString grantedBadge;
    QString missingBadge;
  };
  PermissionView(const Texts& texts, bool granted, QWidget* parent);
  // Rebuilt whenever the grant goes from granted to missing.
  virtual QWidget* buildRequestItems() = 0;
  // The grant is read again each time the view comes on screen.
  virtual void refreshGrant() = 0;
  void showEvent(QShowEvent* event) override;

 private:
  bool granted_;
  StatusBadge* badge_ = nullptr;
  QWidget* requestItems_ = nullptr;
};

class AccessibilityPermissionView : public PermissionView {
  Q_OBJECT
 public:
  explicit AccessibilityPermissionView(AccessibilityPermissionManager& manager, QWidget* parent = nullptr);

 protected:
  QWidget* buildRequestItems() override;
  void refreshGrant() override;

 private:
  AccessibilityPermissionManager& manager_;
};

class ScreenRecordingPermissionView : public PermissionView {
  Q_OBJECT
 public:
  // `requestGrant` asks the session for the grant and answers whether it is
  // given now; the live one asks the screen-capture layer.
  explicit ScreenRecordingPermissionView(ScreenRecordingPermissionManager& manager,
                                         std::function<bool()> requestGrant = {}, QWidget* parent = nullptr);
  // Brings the application forward, asks for the grant, stores the answer, then
  // opens the desktop's settings in every case.
  void requestAccess();

 protected:
  QWidget* buildRequestItems() override;
  void refreshGrant() override;

 private:
  ScreenRecordingPermissionManager& manager_;
  std::function<bool()> requestGrant_;
};

}  // namespace gm
