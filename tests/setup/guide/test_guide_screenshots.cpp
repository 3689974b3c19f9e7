// A PNG of every step of the setup guide, light and dark, in a window sized to
// its content as the scene makes it, into build/screenshots/.
#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <cstdio>
#include <gtest/gtest.h>

#include "GuideTestEnv.h"
#include "app/views/AppearanceMode.h"
#include "setup/OnboardingHotkeyCaptureCoordinator.h"

using namespace gm;
using namespace gm::test;
using namespace std::chrono_literals;

// Light and dark each get their own environment, window and guide. Within a pass the order of
// steps is fixed, because each shot shows the state left by the calls before it.
TEST(OnboardingGuideScreenshots, EveryStepLightAndDark) {
  const QDir dir(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots"));
  QDir().mkpath(dir.path());
  for (const bool dark : {false, true}) {
    AppearanceMode::apply(dark ? AppearanceMode::dark : AppearanceMode::light);
    GuideTestEnv env;
    // Setting the value is not enough: the refresh makes the manager take it over, so the finish
    // step first appears without the grant.
    env.screen.granted = false;
    env.screen.refreshGrantedState();
    QWidget window(nullptr, Qt::Window);
    window.setWindowTitle("Setup Guide");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Holds the window at the layout's size hint, so it grows and shrinks as the steps change.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* guide = new OnboardingGuideView(env.services());
    layout->addWidget(guide);
    window.show();
    // No step has this number, so the first shot takes the long wait too.
    int shownStep = -1;
    const auto shot = [&](const QString& name) {
      // Past the step dots' animation when the step changed.
      spinFor(guide->currentStep() != shownStep ? 800ms : 60ms);
      shownStep = guide->currentStep();
      layout->activate();
      EXPECT_EQ(window.width(), 480) << name.toStdString();
      // The whole content fits: the window is as tall as the guide asks for.
      EXPECT_GE(window.height(), guide->sizeHint().height()) << name.toStdString();
      const QImage image = window.grab().toImage();
      EXPECT_TRUE(image.save(dir.filePath(QStringLiteral("guide-%1-%2.png").arg(name, dark ? "dark" : "light"))));
    };
    shot("0-welcome");
    guide->goForward();
    shot("1-language");
    guide->selectLanguage("fr");
    shot("1-language-preparing");
    // Translator calls are answered by index in the order they were made: French is 0, Korean 1
    // and the second French 2.
    env.translator.succeed(0);
    ASSERT_TRUE(waitUntil([&] { return guide->modelReady(); }));
    shot("1-language-ready");
    // The status texts read at 4.5:1 on the window, measured on its pixels.
    const auto legible = [&](const QString& text) {
      QLabel* label = nullptr;
      for (QLabel* l : guide->findChildren<QLabel*>())
        if (l->text() == text && l->isVisibleTo(guide)) label = l;
      // A failed ASSERT inside a lambda leaves only the lambda, so the walk goes on to the next
      // shots.
      ASSERT_NE(label, nullptr) << text.toStdString();
      const QImage image = window.grab().toImage();
      const double dpr = image.devicePixelRatio();
      // Label geometry is in logical pixels and the grabbed image in device pixels. At a ratio of
      // 2, a label at (10, 20) is cut out at (20, 40).
      const QPoint at = label->mapTo(&window, QPoint()) * dpr;
      const RegionInk ink = regionInk(image, QRect(at, label->size() * dpr));
      std::printf("contrast guide \"%s\" (%s): %.2f\n", qPrintable(text), dark ? "dark" : "light", ink.contrast);
      EXPECT_GE(ink.contrast, 4.5) << text.toStdString() << (dark ? " dark: " : " light: ")
                                   << ink.ink.name().toStdString() << " on " << ink.background.name().toStdString();
    };
    legible(QStringLiteral("Language model ready"));
    guide->selectLanguage("ko");
    env.translator.fail(1, "Debian has no Korean–English dictionary or translator, so Korean cannot be prepared.");
    ASSERT_TRUE(waitUntil([&] { return guide->downloadError().has_value(); }));
    shot("1-language-failed");
    guide->selectLanguage("fr");
    env.translator.succeed(2);
    ASSERT_TRUE(waitUntil([&] { return guide->modelReady(); }));
    guide->goForward();
    shot("2-hotkey");
    guide->captureCoordinator().startCapture();
    shot("2-hotkey-capturing");
    KeyEvent bare;
    bare.keyCode = 0;  // A
    // Handing the event straight to the coordinator spares this test any need for real keyboard
    // focus.
    guide->captureCoordinator().handleKeyDown(bare);
    shot("2-hotkey-refused");
    legible(*guide->captureCoordinator().validationMessage());
    guide->goForward();
    shot("3-reminders");
    guide->goForward();
    shot("4-finish");
    env.trusted = true;
    env.accessibility.refreshTrustedState();
    env.screen.granted = true;
    env.screen.refreshGrantedState();
    ASSERT_TRUE(waitUntil([&] { return shownTexts(guide->stepContent()).contains("Accessibility granted"); }));
    shot("4-finish-granted");
  }
  // The mode is set for the application, not for one window, so it is put back for tests that run
  // later in the same process.
  AppearanceMode::apply(AppearanceMode::system);
}
