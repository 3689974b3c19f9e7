/*
 * Drives the two permission views by real mouse clicks and checks their badge, texts and request
 * items. Each view sits over a manager whose grant is a plain variable of the test. Granting goes
 * from the click through the manager back to the view: the accessibility tests await this, because
 * the grant is read and requested in coroutines, while the screen recording click must show its
 * result at once. Checks by text search the live child tree, so deferred deletions have to be
 * delivered before a removed button is expected to be gone.
 */
#include <QAbstractButton>
#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/views/SharedViews.h"
#include "app/views/StyledText.h"
#include "lookup/AccessibilityPermissionManager.h"
#include "lookup/ScreenRecordingPermissionManager.h"
#include "setup/PermissionViews.h"
#include "TestEnv.h"

using namespace gm;

namespace {

// Collects from the whole child tree whether or not a widget is visible, so hidden items still
// waiting for deletion are listed too.
QStringList shownTexts(const QWidget& view) {
  QStringList texts;
  for (auto* t : view.findChildren<StyledText*>()) texts << t->text();
  for (auto* b : view.findChildren<QAbstractButton*>()) texts << b->text();
  return texts;
}

// Returns the first button with exactly this text, hidden ones included, or nullptr when there is
// none.
QAbstractButton* button(const QWidget& view, const QString& text) {
  for (auto* b : view.findChildren<QAbstractButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// The callables capture this, so the fake must stay at its address and outlive the manager. The
// tests declare it first for that reason.
struct FakeAccessibility {
  bool trusted = false;
  bool grantOnPrompt = true;
  int prompts = 0;
  QStringList opened;
  AccessibilityPermissionManager::Platform platform() {
    AccessibilityPermissionManager::Platform p;
    p.isTrustedNow = [this] { return trusted; };
    // A coroutine lambda keeps its captures in the closure object, not in the coroutine frame, so
    // the callable has to live until its task ends.
    p.readTrusted = [this]() -> QCoro::Task<bool> { co_return trusted; };
    p.prompt = [this]() -> QCoro::Task<bool> {
      ++prompts;
      // With grantOnPrompt cleared, a prompt is still counted but answers with the unchanged
      // state.
      if (grantOnPrompt) trusted = true;
      co_return trusted;
    };
    p.activateApplication = [] {};
    p.openUrl = [this](const QUrl& url) {
      opened << url.toString();
      return true;
    };
    return p;
  }
};

class SettableScreenRecording : public ScreenRecordingPermissionManager {
 public:
  // granted_ is set before the body runs, and by then virtual calls reach this class, so a
  // readGrant() made from start() gets the chosen value.
  explicit SettableScreenRecording(bool granted) : granted_(granted) { start(); }
  // Changes only the variable and notifies nobody: the manager finds out when it next calls
  // readGrant().
  void setGrant(bool g) { granted_ = g; }

 protected:
  bool readGrant() const override { return granted_; }

 private:
  bool granted_;
};

const QString kAxRequest = QStringLiteral("Request Accessibility Access");
const QString kAxSettings = QStringLiteral("Open Settings → Accessibility manually");
const QString kSrRequest = QStringLiteral("Open Settings → Privacy → Screen Sharing");

}  // namespace

TEST(AccessibilityPermissionView, MissingGrantShowsTheRequestItemsAndARequestThatGrantsRemovesThem) {
  FakeAccessibility fake;
  AccessibilityPermissionManager manager(fake.platform());
  AccessibilityPermissionView view(manager);
  view.show();

  const QStringList texts = shownTexts(view);
  for (const char* expected :
       {"Hover Mode Needs Accessibility Access",
        "Glossmere uses Accessibility access to read selected text and the UI element under your cursor when you "
        "press the lookup hotkey.",
        "Glossmere does not use this access for anything else. It reads text only when you press your configured "
        "lookup hotkey.",
        "Request Accessibility Access",
        "This turns on the desktop's accessibility support, which Glossmere needs to read the word under your "
        "cursor. Applications that were already open may need to be restarted before Glossmere can read them.",
        "Open Settings → Accessibility manually",
        "After granting, switch back to Glossmere — this should update automatically within a couple seconds."}) {
    // contains() compares whole strings, so a text that differs in one character fails.
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
  }
  EXPECT_EQ(view.badge()->shownText(), "Accessibility access not granted yet");

  // This click must only open the address. The prompt count of 1 checked after the second click
  // also shows that this one did not prompt.
  QTest::mouseClick(button(view, kAxSettings), Qt::LeftButton);
  EXPECT_EQ(fake.opened, QStringList{AccessibilityPermissionManager::kSystemSettingsAddress});

  QTest::mouseClick(button(view, kAxRequest), Qt::LeftButton);
  // The prompt is a coroutine, so the grant may reach the view after mouseClick() has returned.
  ASSERT_TRUE(test::waitUntil([&] { return view.granted(); }));
  EXPECT_EQ(fake.prompts, 1);
  EXPECT_EQ(view.badge()->shownText(), "Accessibility access granted");
  // The view lets go of its items straight away, but the child tree can still hold them, so the
  // lookups by text come after the flush.
  EXPECT_EQ(view.requestItems(), nullptr);
  // The items go once the click's event is over.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(button(view, kAxRequest), nullptr);
  EXPECT_EQ(button(view, kAxSettings), nullptr);

  // Taken away again (by the desktop): the items come back.
  fake.trusted = false;
  // Flipping the fake sends no signal, so the manager has to be told to read the state again.
  manager.refreshTrustedState();
  ASSERT_TRUE(test::waitUntil([&] { return !view.granted(); }));
  EXPECT_NE(button(view, kAxRequest), nullptr);
}

TEST(AccessibilityPermissionView, WithTheGrantOnlyTheHeaderTextsAndGreenBadgeShow) {
  FakeAccessibility fake;
  // Set before the manager and view exist. No event is processed in this test, so the constructors
  // alone must produce the granted look.
  fake.trusted = true;
  AccessibilityPermissionManager manager(fake.platform());
  AccessibilityPermissionView view(manager);
  EXPECT_TRUE(view.findChildren<QAbstractButton*>().isEmpty());
  EXPECT_EQ(view.findChildren<StyledText*>().size(), 3);
  EXPECT_EQ(view.badge()->color(), look::Color(look::Semantic::Green));
}

TEST(ScreenRecordingPermissionView, RequestOpensTheSettingsEveryTimeAndStoresTheAnswer) {
  test::LogCapture log;
  SettableScreenRecording manager(false);
  int requests = 0;
  ScreenRecordingPermissionView view(manager, [&] {
    ++requests;
    manager.setGrant(true);
    return true;
  });
  view.show();
  const QStringList texts = shownTexts(view);
  EXPECT_TRUE(texts.contains("OCR Fallback Needs Screen Recording Access"));
  EXPECT_TRUE(texts.contains("Some desktops require quitting and reopening Glossmere after granting this one."));
  EXPECT_EQ(view.badge()->shownText(), "Screen Recording access not granted yet");

  // A QPointer turns null when its object is destroyed, which lets the test tell hidden from
  // deleted without touching freed memory.
  QPointer<QAbstractButton> clicked = button(view, kSrRequest);
  QPointer<QWidget> items = view.requestItems();
  QTest::mouseClick(clicked, Qt::LeftButton);
  EXPECT_EQ(requests, 1);
  // Nothing is awaited between the click and these checks: the click handler itself has to refresh
  // the manager and the view.
  EXPECT_TRUE(manager.isGranted());
  EXPECT_TRUE(view.granted());
  EXPECT_EQ(view.badge()->shownText(), "Screen Recording access granted");
  EXPECT_EQ(view.requestItems(), nullptr);
  // The clicked button outlives its own click: its items go once the event is over.
  ASSERT_TRUE(clicked) << "deleted inside its own click";
  EXPECT_FALSE(items->isVisible());
  // With no receiver given, this delivers the pending deleteLater() calls of all objects in this
  // thread, without a return to an event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(clicked);
  EXPECT_FALSE(items);
  EXPECT_EQ(button(view, kSrRequest), nullptr);
  // The settings were asked for although the grant reads true right after the request.
  const QStringList lines = log.logLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
    return l.startsWith("[Workspace]") && l.contains("Privacy_ScreenCapture");
  })) << lines.join('\n').toStdString();

  // Called directly while granted, it still opens the settings.
  log.clear();
  // The log was emptied just before, so any line in it now comes from this call.
  view.requestAccess();
  EXPECT_EQ(requests, 2);
  EXPECT_FALSE(log.logLines().isEmpty());
}

TEST(ScreenRecordingPermissionView, AGrantGivenWhileOpenUpdatesTheViewAtTheNextPoll) {
  SettableScreenRecording manager(false);
  // The test never clicks, so this callback plays no part and the change can only come from the
  // manager reading the grant again.
  ScreenRecordingPermissionView view(manager, [] { return false; });
  view.show();
  ASSERT_NE(view.requestItems(), nullptr);
  manager.setGrant(true);
  ASSERT_TRUE(test::waitUntil([&] { return view.granted(); }, std::chrono::milliseconds(4000)));
  EXPECT_EQ(view.requestItems(), nullptr);
}
