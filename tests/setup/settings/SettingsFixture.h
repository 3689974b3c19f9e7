/*
 * Puts a SettingsView on replaceable services and reads it back through its controls. SetUp() puts
 * a known hotkey in force, then a test calls make() to build the view, which has to happen before
 * any helper that looks into it. Input goes in through press() or clicks, settle() lets the view
 * finish replacing controls, and the lookups then report what is visible.
 */
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <gtest/gtest.h>
#include <memory>

#include "SettingsTestSupport.h"
#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "app/views/SharedViews.h"
#include "lookup/HotkeyManager.h"
#include "lookup/hotkey/FakeHotkeyPlatform.h"
#include "platform/core/UserDefaults.h"
#include "setup/SettingsView.h"

namespace gm::test {

// A settings view over a hotkey manager with a fake registrar, switchable
// permission states and counted side effects; key events go through the
// application's real local monitor.
class SettingsFixture : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the view goes before the services it was given, and
  // the manager before the registrar and monitors.
  ScopedHome home;
  FakeHotkeyRegistrar registrar;
  FakeKeyEventMonitors managerMonitors;
  std::unique_ptr<HotkeyManager> manager;
  std::unique_ptr<FakeAccessibility> accessibility;
  std::unique_ptr<FakeScreenRecording> screen;
  int replans = 0;
  int screenRequests = 0;
  QList<QUrl> opened;
  std::unique_ptr<SettingsView> view;

  void SetUp() override {
    manager = std::make_unique<HotkeyManager>(UserDefaults::standard(), registrar, managerMonitors);
    // A failed ASSERT in SetUp() keeps the test body from running, so tests can rely on 37, 6144
    // as the starting hotkey.
    ASSERT_TRUE(manager->updateHotkey(37, 6144));  // Ctrl+Alt+L
  }
  void TearDown() override {
    view.reset();
    // The mode is set through a static call, not on the view, so it is put back here for the next
    // test.
    AppearanceMode::apply(AppearanceMode::system);
  }

  SettingsView& make(bool trusted, bool granted, bool show = true) {
    accessibility = std::make_unique<FakeAccessibility>(trusted);
    screen = std::make_unique<FakeScreenRecording>(granted);
    SettingsView::Services s;
    s.hotkeyManager = manager.get();
    s.accessibility = accessibility->manager.get();
    s.screenRecording = screen.get();
    s.monitors = &KeyEventMonitors::system();
    s.registrar = &registrar;
    s.rescheduleReminders = [this] { ++replans; };
    s.openUrl = [this](const QUrl& url) {
      opened.append(url);
      return true;
    };
    s.requestScreenCaptureAccess = [this] { ++screenRequests; };
    view = std::make_unique<SettingsView>(std::move(s));
    view->setWindowTitle(QStringLiteral("Settings"));
    view->resize(480, 520);
    if (show) {
      view->show();
      // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
      // value.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
      settle();
    }
    return *view;
  }

  // Lets replaced controls go and new ones show.
  static void settle() {
    // Handlers run by processEvents() can schedule further deletions, which the second flush
    // delivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  template <class W>
  QList<W*> shown() const {
    QList<W*> out;
    for (W* w : view->findChildren<W*>()) {
      // Asks whether the widget would show if the view did, so the lookups also work on a view
      // made with show set to false.
      if (w->isVisibleTo(view.get())) out.append(w);
    }
    return out;
  }
  QAbstractButton* button(const QString& text) const {
    for (QAbstractButton* b : shown<QAbstractButton>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  int buttonCount(const QString& text) const {
    int n = 0;
    for (QAbstractButton* b : shown<QAbstractButton>()) n += b->text() == text;
    return n;
  }
  // Null both when no visible button has the text and when the first one that has it is not a
  // check box.
  QCheckBox* toggle(const QString& text) const { return qobject_cast<QCheckBox*>(button(text)); }
  QStringList badges() const {
    QStringList out;
    for (StatusBadge* b : shown<StatusBadge>()) out.append(b->shownText());
    return out;
  }
  QStringList texts() const {
    QStringList out;
    // Widgets without an accessible name are left out, and so is the view itself, since
    // findChildren() returns descendants only.
    for (QWidget* w : shown<QWidget>()) {
      if (!w->accessibleName().isEmpty()) out.append(w->accessibleName());
    }
    return out;
  }
  // On its box, where a click toggles it.
  static void clickToggle(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
  QComboBox* frequency() const { return view->findChild<QComboBox*>(); }
  void press(const QList<std::tuple<bool, Qt::Key, Qt::KeyboardModifiers>>& keys) {
    // windowHandle() is null until the view has a native window, so the view has to be shown
    // first.
    for (const auto& [down, key, held] : keys) keyEvent(view->windowHandle(), down, key, held);
    settle();
  }
  std::pair<quint32, quint32> inForce() const { return {manager->currentKeyCode(), manager->currentModifiers()}; }
};

}  // namespace gm::test
