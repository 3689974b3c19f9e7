// The settings, permission, review and update windows at a device pixel ratio of 2, light and dark: screenshots for
// review, and the contrast of what must be legible measured on their pixels
// (printed as "contrast <what>: <ratio>").
#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

#include "Desktop.h"
#include "ReviewDeckTestEnv.h"
#include "SettingsFixture.h"
#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "app/views/Buttons.h"
#include "app/views/SharedViews.h"
#include "app/views/StyledText.h"
#include "setup/PermissionViews.h"
#include "setup/UpdateWindow.h"

using namespace gm;
using namespace std::chrono_literals;

// Every grab in this file is expected at this ratio. Some calls below pass a plain 2 to pixels()
// and would measure the wrong places at another one.
const test::DesktopSetup gm::test::kDesktop{QStringLiteral("1920x1080"), {}, "2"};

namespace {

QString suffix(bool dark) { return dark ? QStringLiteral("@2x-dark.png") : QStringLiteral("@2x-light.png"); }

// Creates the folder on demand and checks the ratio, so a picture at the wrong scale fails the
// test instead of passing unnoticed.
void save(const QImage& image, const QString& name, bool dark) {
  const QDir dir(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots"));
  QDir().mkpath(dir.path());
  EXPECT_EQ(image.devicePixelRatio(), 2.0) << name.toStdString();
  EXPECT_TRUE(image.save(dir.filePath(name + suffix(dark)))) << name.toStdString();
}

// A widget's rectangle in the pixels of a grab of `root`.
QRect pixels(QWidget* w, QWidget* root, double dpr) {
  // `root` must be the widget that was grabbed and an ancestor of `w`, since the position is taken
  // relative to it. At a ratio of 2, a widget at (10, 20) sized 80 by 24 becomes (20, 40) sized
  // 160 by 48.
  const QPoint at = w->mapTo(root, QPoint());
  return QRect(QPoint(int(at.x() * dpr), int(at.y() * dpr)), QSize(int(w->width() * dpr), int(w->height() * dpr)));
}

// Hands the ratio back so that it can be printed and checked in one expression. The figure is
// printed even when the check passes.
double report(const std::string& what, double ratio) {
  std::printf("contrast %s: %.2f\n", what.c_str(), ratio);
  return ratio;
}

std::string mode(bool dark) { return dark ? " (dark)" : " (light)"; }

// Every status badge's text on its capsule, and every check box's edge on what is around it.
void measureControls(QWidget* root, const QImage& image, bool dark, const std::string& where) {
  const double dpr = image.devicePixelRatio();
  for (StatusBadge* badge : root->findChildren<StatusBadge*>()) {
    // A hidden badge has no pixels in the grab. isVisibleTo also works when `root` itself is not
    // on screen.
    if (!badge->isVisibleTo(root)) continue;
    // Right of the dot: the text on the capsule.
    const test::RegionInk ink = test::regionInk(image, pixels(badge, root, dpr).adjusted(int(16 * dpr), 0, 0, 0));
    EXPECT_GE(report(where + " badge \"" + badge->shownText().toStdString() + "\"" + mode(dark), ink.contrast), 4.5);
  }
  for (QCheckBox* box : root->findChildren<QCheckBox*>()) {
    // Only the edge of an unchecked box is measured, so checked ones are passed over.
    if (!box->isVisibleTo(root) || box->isChecked()) continue;
    QStyleOptionButton option;
    // The style needs the box's rectangle, state and palette to say where it draws the indicator.
    // The answer is in the box's own coordinates, hence the offset by `r` below.
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QRect r = pixels(box, root, dpr);
    // A small strip across the middle of the indicator's left edge. It starts 3 points outside and
    // is 5 wide, so it ends 2 points inside and holds both the edge and its surroundings. At a
    // ratio of 2 that is 10 by 6 pixels.
    const QRect strip(r.left() + int((indicator.left() - 3) * dpr), r.top() + int((indicator.center().y() - 1) * dpr),
                      int(5 * dpr), int(3 * dpr));
    const test::RegionInk edge = test::regionInk(image, strip);
    EXPECT_GE(report(where + " unchecked box \"" + box->text().toStdString() + "\" edge" + mode(dark), edge.contrast),
              3.0);
  }
}

// Joins the settings fixture, which supplies make() and the views, with a bool parameter that is
// true for the dark look.
class WindowsAtScale2Settings : public test::SettingsFixture, public ::testing::WithParamInterface<bool> {};

}  // namespace

TEST_P(WindowsAtScale2Settings, SettingsWindow) {
  const bool dark = GetParam();
  ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
  AppearanceMode::apply(dark ? AppearanceMode::dark : AppearanceMode::light);
  // The stored choice is "light" in both runs, whatever look is applied, so the chosen segment is
  // the same one each time. It is stored before make() so that the picker can show it.
  UserDefaults::standard().setString(AppearanceMode::kDefaultsKey, QStringLiteral("light"));
  make(false, false);
  save(view->grab().toImage(), QStringLiteral("settings-window"), dark);
  // The scroll area's content is grabbed on its own, so parts scrolled out of the window are
  // measured too.
  QWidget* column = view->findChild<QScrollArea*>()->widget();
  const QImage image = column->grab().toImage();
  save(image, QStringLiteral("settings-not-granted"), dark);
  measureControls(column, image, dark, "settings");

  // The appearance picker: the chosen segment against the others, and every label.
  auto* chosen = qobject_cast<SegmentButton*>(button("Light"));
  auto* other = qobject_cast<SegmentButton*>(button("Dark"));
  // The cast gives null for a button of another class, and both pointers are used right below.
  ASSERT_TRUE(chosen && other);
  const test::RegionInk on = test::regionInk(image, pixels(chosen, column, 2));
  const test::RegionInk off = test::regionInk(image, pixels(other, column, 2));
  // Compares the two segments' backgrounds with each other, to show which one is chosen. The two
  // label checks that follow compare text with its own background.
  EXPECT_GE(report("appearance chosen segment vs others" + mode(dark), test::contrastRatio(on.background, off.background)), 3.0);
  EXPECT_GE(report("appearance chosen label" + mode(dark), on.contrast), 4.5);
  EXPECT_GE(report("appearance other label" + mode(dark), off.contrast), 4.5);

  // Both grants and the notifications: the green badges.
  UserDefaults::standard().setBool(QStringLiteral("notificationPermissionGranted"), true);
  // Sets the view up again after the flag is stored. The column is then looked up afresh instead
  // of reusing the earlier pointer.
  make(true, true);
  QWidget* granted = view->findChild<QScrollArea*>()->widget();
  const QImage grantedImage = granted->grab().toImage();
  save(grantedImage, QStringLiteral("settings-granted"), dark);
  measureControls(granted, grantedImage, dark, "settings");
  AppearanceMode::apply(AppearanceMode::system);
}

TEST_P(WindowsAtScale2Settings, PermissionWindows) {
  const bool dark = GetParam();
  AppearanceMode::apply(dark ? AppearanceMode::dark : AppearanceMode::light);
  // Has to run before the loop, because the views below are built from the fixture's screen and
  // accessibility objects.
  make(false, false, false);
  for (const bool screenRecording : {false, true}) {
    // In a window sized to its content, as the scene makes it.
    QWidget window(nullptr, Qt::Window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Hides the fixture's member of the same name inside the loop. The cast gives both branches
    // one pointer type, which the conditional operator needs.
    PermissionView* view = screenRecording
                               ? static_cast<PermissionView*>(new ScreenRecordingPermissionView(*screen, [] { return false; }))
                               : new AccessibilityPermissionView(*accessibility->manager);
    layout->addWidget(view);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    test::spinFor(30ms);
    // Wrapped text needs more height the narrower it gets. A label lower than heightForWidth at
    // its actual width would have its last line cut off.
    for (auto* text : view->findChildren<StyledText*>())
      EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
    const QString name = screenRecording ? "permission-screen-recording" : "permission-accessibility";
    const QImage image = window.grab().toImage();
    save(image, name, dark);
    measureControls(&window, image, dark, name.toStdString());
  }
  AppearanceMode::apply(AppearanceMode::system);
}

// Names the runs by look: false becomes "Light" and true becomes "Dark" at the end of the test
// name.
INSTANTIATE_TEST_SUITE_P(LightAndDark, WindowsAtScale2Settings, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

// Applies the look before each test body and releases it in TearDown, which also runs when an
// assertion ends the body early.
class WindowsAtScale2 : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AppearanceMode::apply(GetParam() ? AppearanceMode::dark : AppearanceMode::light); }
  void TearDown() override { AppearanceMode::apply(AppearanceMode::system); }
};

TEST_P(WindowsAtScale2, ReviewDeck) {
  const bool dark = GetParam();
  test::ReviewDeckTestEnv env;
  // Both cards go in before the session starts, which gives the progress text its "1 of 2". The
  // first has a translation in Chinese characters, so the screenshots cover that script as well.
  ReviewDeckStore::shared().addOrUpdateCard("bank", QString::fromUtf8("银行"), true, QString("zh-Hans"),
                                            DetectedDirection::EnglishToTarget);
  ReviewDeckStore::shared().addOrUpdateCard("house", "maison", true, QString("fr"), DetectedDirection::EnglishToTarget);
  ReviewDeckWindowManager::shared().show();
  QWidget* window = ReviewDeckWindowManager::shared().window();
  ReviewDeckView* view = ReviewDeckWindowManager::shared().view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  view->startSession();
  test::spinFor(50ms);
  QImage image = window->grab().toImage();
  save(image, QStringLiteral("review-deck-front"), dark);
  auto* progress = view->findChild<QWidget*>(QStringLiteral("progressText"));
  // Printed for information only; no minimum is checked here.
  report("review progress \"1 of 2\"" + mode(dark), test::regionInk(image, pixels(progress, window, 2)).contrast);
  view->flipCard();
  // A grab in the middle of the flip would show a half-turned card.
  ASSERT_TRUE(test::waitUntil([&] { return !view->card()->isAnimating(); }));
  save(window->grab().toImage(), QStringLiteral("review-deck-back"), dark);
  view->setSelectedTab(1);
  test::spinFor(50ms);
  image = window->grab().toImage();
  save(image, QStringLiteral("review-deck-export"), dark);
  // Clicked after the export screenshot is saved, so the picture shows the earlier state.
  // measureControls passes over checked boxes, so the state this click leaves decides whether this
  // one is measured.
  view->findChild<QAbstractButton*>(QStringLiteral("includeKnowIt"))->click();
  test::spinFor(30ms);
  image = window->grab().toImage();
  measureControls(window, image, dark, "review export");
}

TEST_P(WindowsAtScale2, UpdateWindow) {
  const bool dark = GetParam();
  // The outcome is built by hand, so the window shows a failure without any network request. There
  // is no newer version to name, only the error text.
  const UpdateCheckOutcome failed{UpdateCheckOutcome::Kind::failed, *SemanticVersion::parse("0.1.0"), std::nullopt,
                                  "Could not reach the update server: Host glossmere.app not found"};
  UpdateWindow window;
  window.showOutcome(failed);
  window.bringToFront();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  test::spinFor(30ms);
  const QImage image = window.grab().toImage();
  save(image, QStringLiteral("update-failed"), dark);
  // Centred on the screen, in points.
  const QPoint offset = window.frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
  // The horizontal and vertical distances are added, so being off by one point in both directions
  // gives 2 and still passes, which leaves room for rounding.
  EXPECT_LE(offset.manhattanLength(), 2);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, WindowsAtScale2, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });
