/*
 * Checks what Workspace does with preference-pane addresses that have no settings panel:
 * settingsCommandFor comes back empty, and openUrl returns false and logs one line naming the
 * pane.
 */
#include <gtest/gtest.h>

#include <QStandardPaths>

#include "TestEnv.h"
#include "platform/workspace/Workspace.h"

namespace gm {
namespace {

TEST(Workspace, APaneWithoutASettingsPanelIsLoggedNotOpened) {
  // The accessibility pane does map to these programs, so the expected failure can be seen only on
  // a machine that has none of them.
  if (!QStandardPaths::findExecutable("gnome-control-center").isEmpty() ||
      !QStandardPaths::findExecutable("systemsettings").isEmpty() ||
      !QStandardPaths::findExecutable("systemsettings5").isEmpty()) {
    GTEST_SKIP() << "a desktop settings program is installed";
  }
  test::LogCapture log;
  const QUrl pane("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
  EXPECT_TRUE(Workspace::settingsCommandFor(pane).isEmpty());
  EXPECT_FALSE(Workspace::openUrl(pane));
  ASSERT_EQ(log.logLines().size(), 1);
  EXPECT_TRUE(log.logLines().first().contains("Privacy_Accessibility"));
}

TEST(Workspace, ScreenCaptureHasNoPanelAndOtherAddressesAreNotPanes) {
  EXPECT_TRUE(Workspace::settingsCommandFor(
                  QUrl("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"))
                  .isEmpty());
  EXPECT_TRUE(Workspace::settingsCommandFor(QUrl("https://example.org/")).isEmpty());
}

}  // namespace
}  // namespace gm
