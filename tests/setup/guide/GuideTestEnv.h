/*
 * Builds the surroundings a setup guide needs in a test and lets the test steer the answers it
 * gets. GuideTestEnv owns the managers and the translator, and services() hands the guide pointers
 * and callbacks into them, so the environment must outlive the guide and stay at one address. A
 * permission flag is set directly and takes effect when its manager next reads it, while a
 * translation stays pending until the test answers it. The functions at the end read back what a
 * step displays.
 */
#pragma once

#include <QAbstractButton>
#include <QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <memory>
#include <ostream>

#include "StoreTestEnv.h"
#include "lookup/AccessibilityPermissionManager.h"
#include "lookup/HotkeyManager.h"
#include "lookup/ScreenRecordingPermissionManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/hotkey/X11HotkeyRegistrar.h"
#include "setup/OnboardingGuideView.h"

// Failure messages show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace gm::test {

// Screen Recording as the test sets it; read by the manager's poll like the session's answer.
class FakeScreenRecording : public ScreenRecordingPermissionManager {
 public:
  // start() is called from this body because by then granted is set and virtual calls reach the
  // readGrant() below.
  explicit FakeScreenRecording(bool granted) : granted(granted) { start(); }
  bool granted;
  int requests = 0;

 protected:
  bool readGrant() const override { return granted; }
};

// The translation service's one call, answered when the test says so.
struct FakeTranslator {
  struct Call {
    QString text, source, target;
    bool answered = false;
    std::optional<QString> error;
  };
  QList<std::shared_ptr<Call>> calls;

  auto function() {
    return [this](QString text, LocaleLanguage source, LocaleLanguage target) -> QCoro::Task<QString> {
      // The list and the coroutine share the call, so either may outlive the other. Once it is
      // waiting, the coroutine touches only this shared call and no longer the captured this.
      auto call = std::make_shared<Call>(Call{text, source.identifier(), target.identifier(), false, std::nullopt});
      calls.append(call);
      while (!call->answered) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
      if (call->error) throw TranslationError(*call->error);
      co_return QStringLiteral("translated");
    };
  }
  // The index counts calls from 0 in the order they were made; the call must already exist.
  void succeed(int i) { calls.at(i)->answered = true; }
  void fail(int i, const QString& why) {
    calls.at(i)->error = why;
    calls.at(i)->answered = true;
  }
};

// A guide over a fresh home, fake notification centre, a real X11 hotkey
// registrar and key monitors, fake permissions and a fake translator.
struct GuideTestEnv {
  // Declared first, so it is set up before the standard defaults are fetched and destroyed after
  // everything that uses them.
  StoreTestEnv store;
  UserDefaults& defaults = UserDefaults::standard();
  X11HotkeyRegistrar registrar;
  HotkeyManager hotkeys{defaults, registrar, KeyEventMonitors::system()};
  bool trusted = false;
  int accessibilityPrompts = 0;
  QList<QUrl> opened;
  // This initializer runs accessibilityPlatform(), whose callbacks use trusted,
  // accessibilityPrompts and opened; those are declared above so that they are already
  // initialized.
  AccessibilityPermissionManager accessibility{accessibilityPlatform()};
  FakeScreenRecording screen{true};
  FakeTranslator translator;

  GuideTestEnv() { hotkeys.updateHotkey(HotkeyManager::kDefaultKeyCode, HotkeyManager::kDefaultModifiers); }
  ~GuideTestEnv() { hotkeys.unregister(); }

  AccessibilityPermissionManager::Platform accessibilityPlatform() {
    AccessibilityPermissionManager::Platform p;
    p.isTrustedNow = [this] { return trusted; };
    p.readTrusted = [this]() -> QCoro::Task<bool> { co_return trusted; };
    // Prompting counts as the user agreeing at once: it sets trusted as well as returning true.
    p.prompt = [this]() -> QCoro::Task<bool> {
      ++accessibilityPrompts;
      trusted = true;
      co_return true;
    };
    p.activateApplication = [] {};
    p.openUrl = [this](const QUrl& url) {
      opened << url;
      return true;
    };
    return p;
  }

  OnboardingGuideView::Services services() {
    OnboardingGuideView::Services s;
    s.defaults = &defaults;
    s.hotkeyManager = &hotkeys;
    s.keyMonitors = &KeyEventMonitors::system();
    s.accessibility = &accessibility;
    s.screenRecording = &screen;
    s.translate = translator.function();
    // Unlike the accessibility prompt, a request changes no permission; it is counted and answered
    // with the current flag.
    s.requestScreenCapture = [this] {
      ++screen.requests;
      return screen.granted;
    };
    return s;
  }
};

// Widgets of the step on screen, found by accessible name.
template <class T = QWidget>
T* named(QWidget* root, const QString& name) {
  // isVisibleTo(root) ignores whether root itself is on screen, so this also works before the
  // window is shown. The first match wins, and null means none was found.
  for (T* w : root->findChildren<T*>()) {
    if (w->accessibleName() == name && w->isVisibleTo(root)) return w;
  }
  return nullptr;
}

inline QStringList shownTexts(QWidget* root) {
  QStringList out;
  for (QLabel* l : root->findChildren<QLabel*>()) {
    if (!l->text().isEmpty() && l->isVisibleTo(root)) out << l->text();
  }
  return out;
}

}  // namespace gm::test
