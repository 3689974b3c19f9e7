// Writes the share images and the share menu, light and dark, into build/screenshots/.
#include <QDir>
#include <QMenu>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "app/views/LookAndFeel.h"
#include "review/MilestoneCelebrationView.h"
#include "review/NativeSharePresenter.h"
#include "review/ShareTexts.h"

using namespace gm;

namespace {

QString screenshot(const QString& name) {
  const QDir dir(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots"));
  // Creates missing parent folders too, and succeeds when the folder is already there.
  QDir().mkpath(dir.path());
  return dir.filePath(name);
}

}  // namespace

TEST(ShareScreenshots, ShareImages) {
  ReviewCard card;
  card.id = QUuid::createUuid();
  card.sourceText = "hello";
  card.translation = "bonjour";
  card.targetLanguage = "fr";
  card.direction = DetectedDirection::EnglishToTarget;
  const QString host = shareWebsiteURL().host();
  // The card and milestone pictures come from the same payload calls that sharing uses. The others
  // are laid out directly, to reach long wrapped text, the app card and the double scale.
  const QList<std::pair<QString, QImage>> images{
      {"share-card.png", cardSharePayload(card).image},
      {"share-card-long.png",
       makeShareCardImage("TRANSLATION · GLOSSMERE", "an unusually long looked-up passage that needs several lines",
                          "une traduction assez longue pour passer à la taille plus petite et revenir à la ligne",
                          "Learn a language as you use your computer · " + host)},
      {"share-milestone.png",
       MilestoneCelebrationView({1000, "hello", "bonjour", "fr", DetectedDirection::EnglishToTarget}).sharePayload().image},
      {"share-app.png", makeShareCardImage("GLOSSMERE FOR LINUX", "Learn as you go.",
                                           "Translate words anywhere on your computer.",
                                           "Build fluency in the moments between · " + host)},
      {"share-card@2x.png", makeShareCardImage("FRENCH · GLOSSMERE", "hello", "bonjour", "footer", 2.0)},
  };
  // EXPECT rather than ASSERT, so one failed save does not stop the remaining images from being
  // written.
  for (const auto& [name, image] : images) EXPECT_TRUE(image.save(screenshot(name))) << name.toStdString();
}

class ShareMenuScreenshot : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AppearanceMode::apply(GetParam() ? AppearanceMode::dark : AppearanceMode::light); }
  // The appearance applies to the whole process, so it goes back to following the system for the
  // tests that come after.
  void TearDown() override { AppearanceMode::apply(AppearanceMode::system); }
};

TEST_P(ShareMenuScreenshot, Menu) {
  // Stops here if the switch had no effect; otherwise a light menu could be saved under the dark
  // name.
  ASSERT_EQ(look::isDarkAppearance(), GetParam());
  NativeSharePresenter& presenter = NativeSharePresenter::shared();
  // The texts can be empty because only the menu is captured, not the card.
  presenter.present("text", makeShareCardImage("", "", "", ""));
  QPointer<QMenu> menu = presenter.picker();
  ASSERT_TRUE(test::waitUntil([&] { return menu && menu->isVisible(); }));
  const QImage shot = menu->grab().toImage();
  EXPECT_TRUE(shot.save(screenshot(GetParam() ? "share-menu-dark.png" : "share-menu-light.png")));
  // Hiding ends the share. The wait matters because the next parameter uses the same presenter.
  menu->hide();
  EXPECT_TRUE(test::waitUntil([&] { return !presenter.picker(); }));
}

// Bool gives false and then true, so the light menu is captured first and the dark one second.
INSTANTIATE_TEST_SUITE_P(LightAndDark, ShareMenuScreenshot, ::testing::Bool());
