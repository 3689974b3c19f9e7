// Writes both permission windows, with and without their grant, light and dark,
// into build/screenshots/.
#include <QDir>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "app/views/LookAndFeel.h"
#include "app/views/SharedViews.h"
#include "app/views/StyledText.h"
#include "lookup/AccessibilityPermissionManager.h"
#include "lookup/ScreenRecordingPermissionManager.h"
#include "setup/PermissionViews.h"

using namespace gm;

namespace {

// Gives a grant that never changes. start() is called in this constructor's body, where granted_
// is set and readGrant() already resolves to this class; a virtual call made from the base
// constructor would not reach the override.
class FixedScreenRecording : public ScreenRecordingPermissionManager {
 public:
  explicit FixedScreenRecording(bool granted) : granted_(granted) { start(); }

 protected:
  bool readGrant() const override { return granted_; }

 private:
  bool granted_;
};

// Answers the immediate check, the asynchronous read and the prompt with the same value, so no
// later refresh can change the picture. Activating and opening addresses do nothing.
AccessibilityPermissionManager::Platform fixedAccessibility(bool trusted) {
  AccessibilityPermissionManager::Platform p;
  p.isTrustedNow = [trusted] { return trusted; };
  p.readTrusted = [trusted]() -> QCoro::Task<bool> { co_return trusted; };
  p.prompt = [trusted]() -> QCoro::Task<bool> { co_return trusted; };
  p.activateApplication = [] {};
  p.openUrl = [](const QUrl&) { return true; };
  return p;
}

// Shows the view, checks that its layout cuts nothing off, and only then writes the picture. The
// short wait lets the layout and painting finish before sizes are read.
void save(QWidget& view, const QString& name, bool dark) {
  const QDir dir(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots"));
  QDir().mkpath(dir.path());
  view.show();
  view.adjustSize();
  test::spinFor(std::chrono::milliseconds(50));
  // The view is 460 points wide and as tall as its content, so nothing is cut.
  EXPECT_EQ(view.width(), 460);
  EXPECT_GE(view.height(), view.sizeHint().height());
  // Every wrapped text gets the height its lines need at its width.
  for (auto* text : view.findChildren<StyledText*>()) {
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
  }
  const QString file = dir.filePath(name + (dark ? "-dark.png" : "-light.png"));
  EXPECT_TRUE(view.grab().save(file)) << file.toStdString();
  view.hide();
}

// The parameter is true for dark. The appearance is applied before the views are created and put
// back to the system's after each case.
class PermissionScreenshots : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AppearanceMode::apply(GetParam() ? AppearanceMode::dark : AppearanceMode::light); }
  void TearDown() override { AppearanceMode::apply(AppearanceMode::system); }
};

}  // namespace

TEST_P(PermissionScreenshots, BothWindowsWithAndWithoutTheirGrant) {
  const bool dark = GetParam();
  // Stops here if the appearance did not take effect, since the pictures would then carry the
  // wrong name.
  ASSERT_EQ(look::isDarkAppearance(), dark);
  for (bool granted : {false, true}) {
    const QString state = granted ? "granted" : "missing";
    AccessibilityPermissionManager ax(fixedAccessibility(granted));
    AccessibilityPermissionView axView(ax);
    save(axView, "permission-accessibility-" + state, dark);
    EXPECT_EQ(axView.badge()->isOn(), granted);
    FixedScreenRecording sr(granted);
    // The callback stands for the request button's work; nothing clicks that button here.
    ScreenRecordingPermissionView srView(sr, [granted] { return granted; });
    save(srView, "permission-screen-recording-" + state, dark);
    EXPECT_EQ(srView.badge()->isOn(), granted);
  }
}

// Names the two cases Light and Dark in the test output, instead of numbering them.
INSTANTIATE_TEST_SUITE_P(LightAndDark, PermissionScreenshots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });
