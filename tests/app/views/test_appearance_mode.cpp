/*
 * Checks AppearanceMode from its raw values, through the stored default, to the palette and style
 * of the running application. The storage tests work inside a ScopedHome and write the default
 * before asking for the mode. Forcing a look changes the whole process, so the last test records
 * the desktop's palette and style first and ends with the palette released again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QProxyStyle>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "platform/core/UserDefaults.h"

namespace gm {
namespace {

TEST(AppearanceMode, CasesRawValuesAndLabels) {
  const QList<AppearanceMode> all = AppearanceMode::allCases();
  ASSERT_EQ(all.size(), 3);
  const struct {
    QString raw, label;
    std::optional<AppearanceMode::ColorScheme> scheme;
  } expected[] = {{"system", "System", std::nullopt},
                  {"light", "Light", AppearanceMode::ColorScheme::light},
                  {"dark", "Dark", AppearanceMode::ColorScheme::dark}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(all[i].rawValue(), expected[i].raw);
    EXPECT_EQ(all[i].label(), expected[i].label);
    EXPECT_EQ(all[i].preferredColorScheme(), expected[i].scheme);
    // Closes the circle: the raw text of each case leads back to that same case.
    EXPECT_EQ(AppearanceMode::fromRawValue(expected[i].raw), all[i]);
  }
  // Matching is exact: the label "Dark", other capitals, a leading space and unknown words all
  // give no value.
  for (const char* other : {"Dark", "LIGHT", "", " dark", "auto"}) {
    EXPECT_FALSE(AppearanceMode::fromRawValue(other).has_value()) << other;
  }
}

TEST(AppearanceMode, StoredValueAndItsFallback) {
  test::ScopedHome home;
  UserDefaults& d = UserDefaults::standard();
  EXPECT_EQ(AppearanceMode::stored(), AppearanceMode::system);  // absent
  // Only the exact raw strings count. The label "Dark" and the boolean true both fall back to
  // system.
  const std::pair<QVariant, AppearanceMode> cases[] = {
      {QVariant("dark"), AppearanceMode::dark},   {QVariant("light"), AppearanceMode::light},
      {QVariant("Dark"), AppearanceMode::system}, {QVariant(true), AppearanceMode::system},
      {QVariant("system"), AppearanceMode::system}};
  for (const auto& [value, mode] : cases) {
    d.setValue(AppearanceMode::kDefaultsKey, value);
    EXPECT_EQ(AppearanceMode::stored(), mode) << value.toString().toStdString();
  }
}

int windowLightness() { return QApplication::palette().color(QPalette::Window).lightness(); }

TEST(AppearanceMode, ApplyingForcesAndReleasesTheLook) {
  test::ScopedHome home;
  UserDefaults& d = UserDefaults::standard();
  // Taken before any look is forced, as the reference for the release checks further down.
  const QPalette desktop = QApplication::palette();
  const QString desktopStyle = qApp->style()->name();
  QWidget widget;

  d.setString(AppearanceMode::kDefaultsKey, "dark");
  AppearanceMode::applyStored();
  EXPECT_LT(windowLightness(), 100);
  // Runs the event loop briefly, so that the change can reach a widget that existed before it.
  test::spinFor(std::chrono::milliseconds(20));
  EXPECT_LT(widget.palette().color(QPalette::Window).lightness(), 100);  // reaches every widget
  EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 180);
  // Fusion (which draws every control from the palette), under the look's own indicators.
  auto* proxy = qobject_cast<QProxyStyle*>(qApp->style());
  // A forced look wraps the base style in a proxy, so the name to compare is that of baseStyle().
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->baseStyle()->name().toLower(), "fusion");

  d.setString(AppearanceMode::kDefaultsKey, "light");
  AppearanceMode::applyStored();
  EXPECT_GT(windowLightness(), 200);
  EXPECT_LT(QApplication::palette().color(QPalette::WindowText).lightness(), 60);

  // From dark back to system: the desktop's own look, not a forced light one.
  d.setString(AppearanceMode::kDefaultsKey, "dark");
  AppearanceMode::applyStored();
  // With the key removed, the stored mode is system again, and applying it must undo the dark
  // look.
  d.removeObject(AppearanceMode::kDefaultsKey);
  AppearanceMode::applyStored();
  EXPECT_EQ(QApplication::palette(), desktop);
  EXPECT_EQ(qApp->style()->name(), desktopStyle);

  // A label text stored by mistake also releases a forced look.
  AppearanceMode::apply(AppearanceMode::dark);
  d.setString(AppearanceMode::kDefaultsKey, "Dark");
  AppearanceMode::applyStored();
  EXPECT_EQ(QApplication::palette(), desktop);
}

}  // namespace
}  // namespace gm
