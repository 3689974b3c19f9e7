#pragma once

#include <QTest>
#include <QWindow>
#include <memory>

#include "lookup/AccessibilityPermissionManager.h"
#include "lookup/ScreenRecordingPermissionManager.h"

namespace gm::test {

// One key going down or up in a window, with the modifiers held before it (as
// X reports them), through Qt's own event delivery.
inline void keyEvent(QWindow* window, bool down, Qt::Key key, Qt::KeyboardModifiers heldBefore = {},
                     const QString& text = {}) {
  QTest::simulateEvent(window, down, key, heldBefore, text, false, -1);
}

// The Accessibility grant as a switch the test flips; counts requests and settings openings.
struct FakeAccessibility {
  std::shared_ptr<bool> trusted = std::make_shared<bool>(false);
  std::shared_ptr<int> requests = std::make_shared<int>(0);
  std::shared_ptr<QList<QUrl>> opened = std::make_shared<QList<QUrl>>();
  std::unique_ptr<AccessibilityPermissionManager> manager;

  explicit FakeAccessibility(bool initially) {
    *trusted = initially;
    AccessibilityPermissionManager::Platform p;
    auto t = trusted;
    auto r = requests;
    auto o = opened;
    p.isTrustedNow = [t] { return *t; };
    p.readTrusted = [t]() -> QCoro::Task<bool> { co_return *t; };
    p.prompt = [t, r]() -> QCoro::Task<bool> {
      ++*r;
      co_return *t;
    };
    p.activateApplication = [] {};
    p.openUrl = [o](const QUrl& url) {
      o->append(url);
      return true;
    };
    manager = std::make_unique<AccessibilityPermissionManager>(std::move(p));
  }
};

// The Screen Recording grant as a switch; the manager reads it at every refresh.
class FakeScreenRecording : public ScreenRecordingPermissionManager {
 public:
  explicit FakeScreenRecording(bool initially) : granted(initially) { start(); }
  bool granted;

 protected:
  bool readGrant() const override { return granted; }
};

}  // namespace gm::test
