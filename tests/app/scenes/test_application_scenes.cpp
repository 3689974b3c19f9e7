/*
 * Tests the table of windows and the life of one window: opened by identifier, filled by a content
 * factory, reused while open and forgotten after closing. It also covers the free openWindow
 * function, which reaches a scenes object through an installed opener, and the way open windows
 * follow the stored appearance. The opener and the palette are shared by the whole process, so the
 * tests that change them put them back.
 */
#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/ApplicationScenes.h"
#include "app/views/AppearanceMode.h"
#include "app/views/LookAndFeel.h"
#include "app/views/WindowScenes.h"
#include "platform/core/UserDefaults.h"
#include "setup/PermissionViews.h"
#include "TestEnv.h"

using namespace gm;

TEST(ApplicationScenes, DeclaresTheFourWindowsWithTheirTitlesIdentifiersAndSizeRules) {
  using R = ApplicationScenes::SizeRule;
  struct Row {
    const char* title;
    const char* identifier;
    R rule;
    std::optional<QSize> size;
  };
  // Rows are compared by position, so the order of the windows is checked too. A missing size goes
  // with the windows sized by their content.
  const QList<Row> expected{
      {"Setup Guide", "setup-guide", R::ContentSize, std::nullopt},
      {"Settings", "settings", R::Automatic, QSize(480, 520)},
      {"Accessibility Permission", "accessibility-permission", R::ContentSize, std::nullopt},
      {"Screen Recording Permission", "screen-recording-permission", R::ContentSize, std::nullopt},
  };
  const auto& scenes = ApplicationScenes::windowScenes();
  // Must stop the test on a mismatch, since the loop indexes both lists with one counter.
  ASSERT_EQ(scenes.size(), expected.size());
  for (int i = 0; i < scenes.size(); ++i) {
    EXPECT_EQ(scenes[i].title, expected[i].title);
    EXPECT_EQ(scenes[i].identifier, expected[i].identifier);
    EXPECT_EQ(scenes[i].sizeRule, expected[i].rule) << expected[i].identifier;
    EXPECT_EQ(scenes[i].defaultSize, expected[i].size) << expected[i].identifier;
  }
}

TEST(ApplicationScenes, OpeningBuildsTheContentAnewEachTimeAndReusesAnOpenWindow) {
  test::ScopedHome home;
  ApplicationScenes scenes;
  // Counts factory calls. This tells a rebuilt window from a reused one more surely than its
  // address, which a new widget may share with a deleted one.
  int built = 0;
  scenes.setContentFactory(QStringLiteral("settings"), [&built] {
    ++built;
    auto* w = new QWidget;
    // Far below 480 x 520, so the size seen later must come from the scene's default and not from
    // the content.
    w->setMinimumSize(10, 10);
    return w;
  });
  EXPECT_FALSE(scenes.openWindow(QStringLiteral("no-such-window")));

  ASSERT_TRUE(scenes.openWindow(QStringLiteral("settings")));
  QWidget* first = scenes.window(QStringLiteral("settings"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->windowTitle(), "Settings");
  EXPECT_EQ(first->size(), QSize(480, 520));
  EXPECT_TRUE(first->isVisible());

  // Open again while open: the same window, the same content.
  ASSERT_TRUE(scenes.openWindow(QStringLiteral("settings")));
  EXPECT_EQ(scenes.window(QStringLiteral("settings")), first);
  EXPECT_EQ(built, 1);

  // Closed, the window is gone; the next opening builds new content.
  first->close();
  // Closing takes effect through the event loop, so the lookup is polled until the window is gone.
  ASSERT_TRUE(test::waitUntil([&] { return scenes.window(QStringLiteral("settings")) == nullptr; }));
  ASSERT_TRUE(scenes.openWindow(QStringLiteral("settings")));
  EXPECT_EQ(built, 2);
  scenes.window(QStringLiteral("settings"))->close();
}

TEST(ApplicationScenes, PermissionWindowsTakeTheirContentsSizeAndAreOpenedThroughTheInstalledOpener) {
  test::ScopedHome home;
  ApplicationScenes scenes;
  // The lambda holds a reference to the local scenes object, so it must be removed again before
  // this test returns.
  setWindowOpener([&scenes](const QString& id) { return scenes.openWindow(id); });
  ASSERT_TRUE(openWindow(QStringLiteral("screen-recording-permission")));
  QWidget* w = scenes.window(QStringLiteral("screen-recording-permission"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Screen Recording Permission");
  auto* view = w->findChild<ScreenRecordingPermissionView*>();
  ASSERT_NE(view, nullptr);
  // 460 points wide, as tall as the content: the window cannot be resized.
  EXPECT_EQ(w->width(), 460);
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  w->close();
  // With an empty opener openWindow has nobody to ask and returns false, even for a known
  // identifier.
  setWindowOpener({});
  EXPECT_FALSE(openWindow(QStringLiteral("settings")));
}

TEST(ApplicationScenes, WindowsFollowTheStoredAppearance) {
  test::ScopedHome home;
  // Releases any forced look first, so that the colour taken next is really the desktop's own.
  AppearanceMode::apply(AppearanceMode::system);
  const QColor desktopWindow = QApplication::palette().color(QPalette::Window);
  ApplicationScenes scenes;
  ASSERT_TRUE(scenes.openWindow(QStringLiteral("accessibility-permission")));
  QWidget* w = scenes.window(QStringLiteral("accessibility-permission"));
  struct Case {
    const char* stored;
    std::optional<bool> dark;  // none: the desktop's own look
  };
  // "purple" comes straight after "dark", so an unknown value has to release a forced look and not
  // merely leave things as they are. "Dark" differs from a valid value only in its capital.
  const QList<Case> cases{{"dark", true}, {"light", false}, {"system", std::nullopt}, {"dark", true},
                          {"purple", std::nullopt}, {"Dark", std::nullopt}};
  for (const Case& c : cases) {
    // Nothing in the loop calls apply: storing the value must by itself change a window that is
    // already open.
    UserDefaults::standard().setString(AppearanceMode::kDefaultsKey, QString::fromUtf8(c.stored));
    test::spinFor(std::chrono::milliseconds(20));  // palette changes reach widgets as posted events
    const QColor shown = w->palette().color(QPalette::Window);
    if (c.dark) {
      EXPECT_EQ(look::isDarkAppearance(), *c.dark) << c.stored;
      EXPECT_EQ(shown.lightness() < 128, *c.dark) << c.stored;
    } else {
      EXPECT_EQ(shown, desktopWindow) << c.stored;
    }
  }
  w->close();
  AppearanceMode::apply(AppearanceMode::system);
}
