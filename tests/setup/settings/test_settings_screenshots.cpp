// Writes PNGs of the settings window, light and dark, into build/screenshots/
// for review: the window at its default size, the whole column with both
// grants missing and a refused key, a capture, and the conflict alert.
#include <QDir>
#include <QMessageBox>
#include <QScrollArea>

#include "SettingsFixture.h"
#include "app/views/LookAndFeel.h"

using namespace gm;

namespace {

// The bool parameter is true for dark and false for light. It picks the appearance in SetUp() and
// the file suffix in save(), so the two runs share one folder without overwriting each other's
// pictures.
class SettingsScreenshots : public test::SettingsFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    AppearanceMode::apply(GetParam() ? AppearanceMode::dark : AppearanceMode::light);
  }

  // The ASSERT here leaves save() and not the calling test, so one null image does not stop the
  // later pictures.
  void save(const QImage& image, const QString& name) {
    const QDir dir(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots"));
    QDir().mkpath(dir.path());
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    // Something besides the window background was drawn.
    const QRgb background = image.pixel(2, 2);
    int other = 0;
    // Every second pixel in both directions is a quarter of the image, so 1/40 of the area is a
    // tenth of the samples. A 400 by 400 image has 40000 samples and needs more than 4000 that
    // differ from pixel (2, 2).
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) other += image.pixel(x, y) != background;
    EXPECT_GT(other, image.width() * image.height() / 40) << name.toStdString();
    const QString file = dir.filePath(name + (GetParam() ? "-dark.png" : "-light.png"));
    EXPECT_TRUE(image.save(file)) << file.toStdString();
  }
  // Grabs the widget inside the scroll area, so rows outside the visible part are in the picture
  // too.
  QImage column() { return view->findChild<QScrollArea*>()->widget()->grab().toImage(); }
};

}  // namespace

TEST_P(SettingsScreenshots, EveryState) {
  ASSERT_EQ(look::isDarkAppearance(), GetParam());
  UserDefaults::standard().setBool(QStringLiteral("notificationPermissionGranted"), true);
  make(true, true);
  save(view->grab().toImage(), QStringLiteral("settings-window"));
  save(column(), QStringLiteral("settings-granted"));

  UserDefaults::standard().setBool(QStringLiteral("notificationPermissionGranted"), false);
  // 2.7 is labelled "2 sec", and 3.0 hours is no entry of the picker, which then shows no choice.
  UserDefaults::standard().setDouble(QStringLiteral("wordOverlayDurationSeconds"), 2.7);
  UserDefaults::standard().setDouble(QStringLiteral("notificationIntervalHours"), 3.0);
  make(false, false);
  button("Change\u2026")->click();
  settle();
  press({{true, Qt::Key_A, {}}});
  save(column(), QStringLiteral("settings-not-granted-refused-key"));

  // A new capture clears the refusal left by the lone A, so this picture shows the capturing row
  // without it.
  button("Change\u2026")->click();
  settle();
  save(column(), QStringLiteral("settings-capturing"));

  // With the pair for Alt+Tab taken, the alert lists two reasons instead of one.
  registrar.taken.insert({48, 2048});
  press({{true, Qt::Key_Alt, {}}, {true, Qt::Key_Tab, Qt::AltModifier}});
  ASSERT_NE(view->conflictAlert(), nullptr);
  settle();
  save(view->conflictAlert()->grab().toImage(), QStringLiteral("settings-conflict-alert"));
  view->conflictAlert()->reject();
  settle();
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, SettingsScreenshots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

// Choosing the other appearance in the open window redraws all of it at once:
// it then looks as it does opened in that appearance.
namespace {
class SettingsAppearance : public test::SettingsFixture {};
}  // namespace

TEST_F(SettingsAppearance, SwitchingTheAppearanceRedrawsTheOpenWindow) {
  for (const bool toDark : {true, false}) {
    SCOPED_TRACE(toDark ? "light to dark" : "dark to light");
    const QString to = toDark ? QStringLiteral("Dark") : QStringLiteral("Light");
    // The picker shows the stored value and applyStored() sets the colours, so the reference image
    // needs both to match what a click leaves behind.
    UserDefaults::standard().setString(AppearanceMode::kDefaultsKey, to.toLower());
    AppearanceMode::applyStored();
    make(false, false);
    const QImage expected = view->grab().toImage();

    UserDefaults::standard().setString(AppearanceMode::kDefaultsKey, toDark ? "light" : "dark");
    AppearanceMode::applyStored();
    make(false, false);
    QTest::mouseClick(button(to), Qt::LeftButton);
    ASSERT_EQ(look::isDarkAppearance(), toDark);
    settle();
    const QImage switched = view->grab().toImage();
    const test::ImageDifference d = test::imageDifference(switched, expected);
    // Not one pixel may differ, so a widget that keeps a colour of the old appearance fails here,
    // and its position is printed.
    EXPECT_EQ(d.count, 0) << "first at " << d.first.x() << "," << d.first.y();
    if (d.count)
      switched.save(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots/settings-switched-%1.png").arg(to.toLower()));
  }
}
