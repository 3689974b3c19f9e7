// The setup guide at a device pixel ratio of 2, light and dark: every step's
// screenshot, and its status texts' contrast measured on the pixels (printed
// as "contrast <what>: <ratio>").
#include <QBoxLayout>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

#include "Desktop.h"
#include "GuideTestEnv.h"
#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "platform/hotkey/KeyEvent.h"
#include "setup/OnboardingHotkeyCaptureCoordinator.h"

using namespace gm;
using namespace std::chrono_literals;

// Defines the constant that the included test headers declare. The first assertion below confirms
// that the ratio really is 2, which the pixel arithmetic relies on.
const test::DesktopSetup gm::test::kDesktop{QStringLiteral("1920x1080"), {}, "2"};

TEST(GuideAtScale2, EveryStepLightAndDark) {
  ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
  const QDir dir(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots"));
  QDir().mkpath(dir.path());
  for (const bool dark : {false, true}) {
    AppearanceMode::apply(dark ? AppearanceMode::dark : AppearanceMode::light);
    // The environment, window and guide are built anew for each look, after it is applied, so both
    // passes start at the first step. The window is declared after env and takes the guide with it
    // before the services go.
    test::GuideTestEnv env;
    QWidget window(nullptr, Qt::Window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Keeps the window at the layout's size hint, so it follows the guide when a step needs a
    // different height.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* guide = new OnboardingGuideView(env.services());
    layout->addWidget(guide);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto shot = [&](const QString& name) {
      test::spinFor(800ms);  // past the step dots' animation
      const QImage image = window.grab().toImage();
      EXPECT_EQ(image.devicePixelRatio(), 2.0);
      EXPECT_TRUE(image.save(dir.filePath(QStringLiteral("guide-%1@2x-%2.png").arg(name, dark ? "dark" : "light"))));
      return image;
    };
    // Finds the visible label with exactly this text and measures it in the given image. A failed
    // assertion leaves only this lambda, not the whole test.
    const auto legible = [&](const QImage& image, const QString& text) {
      QLabel* label = nullptr;
      for (QLabel* l : guide->findChildren<QLabel*>())
        if (l->text() == text && l->isVisibleTo(guide)) label = l;
      ASSERT_NE(label, nullptr) << text.toStdString();
      // Widget positions are in points and the image is in pixels. A label at (24, 100) sized 180
      // by 16 is read at (48, 200) sized 360 by 32.
      const QPoint at = label->mapTo(&window, QPoint()) * 2;
      const test::RegionInk ink = test::regionInk(image, QRect(at, label->size() * 2));
      std::printf("contrast guide@2x \"%s\" (%s): %.2f\n", qPrintable(text), dark ? "dark" : "light", ink.contrast);
      EXPECT_GE(ink.contrast, 4.5) << text.toStdString();
    };
    shot("0-welcome");
    guide->goForward();
    guide->selectLanguage("fr");
    env.translator.succeed(0);
    ASSERT_TRUE(test::waitUntil([&] { return guide->modelReady(); }));
    legible(shot("1-language-ready"), QStringLiteral("Language model ready"));
    guide->goForward();
    guide->captureCoordinator().startCapture();
    // No modifier is set on the event, so the capture refuses the key and has a message to show.
    KeyEvent bare;
    bare.keyCode = 0;  // A
    guide->captureCoordinator().handleKeyDown(bare);
    legible(shot("2-hotkey-refused"), *guide->captureCoordinator().validationMessage());
    guide->goForward();
    shot("3-reminders");
    guide->goForward();
    shot("4-finish");
  }
  // The look belongs to the application, so it is released after the last pass.
  AppearanceMode::apply(AppearanceMode::system);
}
