// The tray menu: its items, what they read and write, what they call, and a
// screenshot of the open menu, light and dark.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "app/AppDelegate.h"
#include "app/views/AppearanceMode.h"
#include "app/views/LookAndFeel.h"
#include "platform/core/UserDefaults.h"
#include "review/ShareTexts.h"
#include "setup/MenuBarView.h"
#include "setup/UpdaterManager.h"
#include "review/ReviewDeckWindowManager.h"
#include "review/StatsWindowManager.h"

using namespace gm;

namespace {

// Builds menus whose actions write to a log instead of opening windows. The log keeps the order of
// the calls, so tests can check both which action ran and how often.
class Menu : public ::testing::Test {
 protected:
  test::ScopedHome home;
  QStringList calls;
  QString sharedText;
  QImage sharedImage;

  // The actions capture the fixture, so a view must not outlive the test that made it. Settings
  // have to be stored before this call where the test depends on them, because building the view
  // already reads them.
  std::unique_ptr<MenuBarView> make() {
    MenuBarView::Actions a;
    a.openWindow = [this](const QString& id) {
      calls.append("open " + id);
      return true;
    };
    a.showReviewDeck = [this] { calls.append("review deck"); };
    a.showStats = [this] { calls.append("stats"); };
    a.checkForUpdates = [this] { calls.append("updates"); };
    a.share = [this](const QString& text, const QImage& image) {
      calls.append("share");
      sharedText = text;
      sharedImage = image;
    };
    a.quit = [this] { calls.append("quit"); };
    return std::make_unique<MenuBarView>(std::move(a));
  }
  // Matches the exact text among the direct entries only, so submenu entries need their own menu
  // passed in. Without a match it returns null, which the callers do not check for.
  static QAction* item(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  }
  // Opens the menu as the tray would, then closes it.
  static void openAndClose(MenuBarView& view) {
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
    // Opening is also the moment when the view brings its entries up to date.
    view.menu()->popup(QPoint(200, 200));
    EXPECT_TRUE(test::waitUntil([&] { return view.menu()->isVisible(); }));
    view.menu()->hide();
  }
};

}  // namespace

TEST_F(Menu, ItemsSeparatorsAndShortcutsInOrder) {
  // Without this flag, building the view would ask for the setup guide as well.
  UserDefaults::standard().setBool("onboardingComplete", true);
  auto view = make();
  QStringList shown;
  for (QAction* a : view->menu()->actions()) {
    // Each entry becomes one string, with marks for a submenu, a check box and a shortcut, so a
    // single list comparison covers order, kind and shortcut.
    QString row = a->isSeparator() ? QStringLiteral("-") : a->text();
    if (a->menu()) row += " >";
    if (a->isCheckable()) row += " [check]";
    if (!a->shortcut().isEmpty()) row += " " + a->shortcut().toString();
    shown.append(row);
  }
  EXPECT_EQ(shown, QStringList({"Glossmere Enabled [check]", "Target Language >", "-", "Open Review Deck",
                                "Usage Stats", "Setup Guide", "Settings\u2026", "-", "Check for Updates\u2026",
                                "Share Glossmere\u2026", "-", "Quit Ctrl+Q"}));
  QStringList languages;
  for (QAction* a : item(view->menu(), "Target Language")->menu()->actions()) languages.append(a->text());
  EXPECT_EQ(languages, QStringList({"Chinese (Simplified)", "French", "German", "Italian", "Japanese", "Korean",
                                    "Portuguese", "Russian", "Spanish"}));
}

TEST_F(Menu, TheToggleNamesTheStoredStateAndWritesIt) {
  UserDefaults::standard().setBool("onboardingComplete", true);
  auto& defaults = UserDefaults::standard();
  struct Case {
    QVariant stored;
    const char* title;
    bool checked;
  };
  // An absent value counts as enabled. It is a case of its own because it must look the same as a
  // stored true.
  const Case cases[] = {{QVariant(), "Glossmere Enabled", true},
                        {QVariant(true), "Glossmere Enabled", true},
                        {QVariant(false), "Glossmere Disabled", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    if (c.stored.isValid()) defaults.setValue("translationHelperEnabled", c.stored);
    else defaults.removeObject("translationHelperEnabled");
    auto view = make();
    // Taken by position, because the text of this entry is what changes.
    QAction* toggle = view->menu()->actions().value(0);
    EXPECT_EQ(toggle->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(toggle->isChecked(), c.checked);
  }
  // Switched off from an absent value: false is stored, and the next opening says so.
  defaults.removeObject("translationHelperEnabled");
  auto view = make();
  view->menu()->actions().value(0)->trigger();
  // Reads the raw stored value, so a missing entry cannot pass for false.
  EXPECT_EQ(defaults.storedObject("translationHelperEnabled"), QVariant(false));
  // The new title is checked only after an opening.
  openAndClose(*view);
  EXPECT_EQ(view->menu()->actions().value(0)->text(), QStringLiteral("Glossmere Disabled"));
  view->menu()->actions().value(0)->trigger();
  EXPECT_EQ(defaults.storedObject("translationHelperEnabled"), QVariant(true));
}

TEST_F(Menu, TheLanguageSubmenuChecksTheStoredCodeAndStoresCodes) {
  UserDefaults::standard().setBool("onboardingComplete", true);
  auto view = make();
  QMenu* languages = item(view->menu(), "Target Language")->menu();
  // Returns every checked entry, so two checks at once would fail the comparison just as a missing
  // one would.
  const auto checked = [&] {
    QStringList out;
    for (QAction* a : languages->actions()) {
      if (a->isChecked()) out.append(a->text());
    }
    return out;
  };
  EXPECT_EQ(checked(), QStringList{"Russian"});  // nothing stored
  item(languages, "Chinese (Simplified)")->trigger();
  // The code is stored and not the displayed name, so "Chinese (Simplified)" becomes "zh-Hans".
  EXPECT_EQ(UserDefaults::standard().storedObject("targetLanguage"), QVariant(QStringLiteral("zh-Hans")));
  openAndClose(*view);
  EXPECT_EQ(checked(), QStringList{"Chinese (Simplified)"});
  // A code outside the nine checks nothing.
  UserDefaults::standard().setString("targetLanguage", "nl");
  // The setting was changed behind the view's back; opening the menu is what makes it read the
  // value again.
  openAndClose(*view);
  EXPECT_EQ(checked(), QStringList());
}

// Starts without the completed flag, unlike the other tests of this fixture.
TEST_F(Menu, TheSetupGuideOpensAtBuildAndEveryOpeningUntilSetupIsDone) {
  auto view = make();
  EXPECT_EQ(calls, QStringList{"open setup-guide"});  // built at launch
  openAndClose(*view);
  openAndClose(*view);
  // One request from building the view and one from each of the two openings make three.
  EXPECT_EQ(calls.count("open setup-guide"), 3);
  UserDefaults::standard().setBool("onboardingComplete", true);
  openAndClose(*view);
  // The count stays at three: the same view reads the flag again at each opening, and below a
  // newly built view obeys it too.
  EXPECT_EQ(calls.count("open setup-guide"), 3);
  auto again = make();
  EXPECT_EQ(calls.count("open setup-guide"), 3);
}

TEST_F(Menu, EachItemCallsItsWindowOrService) {
  UserDefaults::standard().setBool("onboardingComplete", true);
  auto view = make();
  for (const char* text : {"Open Review Deck", "Usage Stats", "Setup Guide", "Settings\u2026",
                           "Check for Updates\u2026", "Share Glossmere\u2026", "Quit"}) {
    item(view->menu(), QString::fromUtf8(text))->trigger();
  }
  // Comparing the whole log shows that each entry made exactly one call and that none set off
  // another.
  EXPECT_EQ(calls, QStringList({"review deck", "stats", "open setup-guide", "open settings", "updates", "share",
                                "quit"}));
  // The application share: the product and the website, with nothing after it.
  EXPECT_EQ(sharedText, QStringLiteral("Learn a language as you use your computer with Glossmere. ") +
                            shareWebsiteURL().toString());
  EXPECT_TRUE(sharedText.endsWith(shareWebsiteURL().toString()));
  EXPECT_EQ(sharedImage.size(), QSize(1200, 630));
  const ShareCardTexts card = MenuBarView::appShareCardTexts();
  EXPECT_EQ(card.eyebrow, QStringLiteral("GLOSSMERE FOR LINUX"));
  EXPECT_EQ(card.body, QStringLiteral("Translate words anywhere on your computer."));
  EXPECT_EQ(card.footer, QStringLiteral("Build fluency in the moments between \u00B7 ") + shareWebsiteURL().host());
  // Draws the card again from the same texts and compares all pixels, so the shared picture cannot
  // differ from the texts checked above.
  EXPECT_EQ(sharedImage, makeShareCardImage(card));
}

TEST_F(Menu, TheUpdaterIsMadeAtTheFirstCheckOnly) {
  // The check goes to a server of the test's own on the loopback interface, never out.
  QTcpServer feed;
  // Port 0 lets the system choose a free port, which is then put into the feed address.
  ASSERT_TRUE(feed.listen(QHostAddress::LocalHost, 0));
  qputenv("GLOSSMERE_UPDATE_FEED", QStringLiteral("https://127.0.0.1:%1/latest.json").arg(feed.serverPort()).toUtf8());
  UserDefaults::standard().setBool("onboardingComplete", true);
  MenuBarView view;  // the application's own actions
  // Building the menu must not create the updater; the first check does.
  EXPECT_EQ(UpdaterManager::existing(), nullptr);
  QAction* check = item(view.menu(), "Check for Updates\u2026");
  check->trigger();
  // Cleared once the updater exists, so the address does not leak into later tests in this
  // process.
  qunsetenv("GLOSSMERE_UPDATE_FEED");
  UpdaterManager* made = UpdaterManager::existing();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(test::waitUntil([&] { return made->controller().window().isVisible(); }));
  check->trigger();
  // The same pointer after a second trigger means that the updater was reused.
  EXPECT_EQ(UpdaterManager::existing(), made);

  // The one check asked the test's server, which hangs up: the window says the check failed.
  ASSERT_TRUE(test::waitUntil([&] { return feed.hasPendingConnections(); }));
  // Deleting the socket closes the connection before any TLS exchange or reply, so the request has
  // to fail.
  delete feed.nextPendingConnection();
  ASSERT_TRUE(test::waitUntil([&] { return !made->controller().isChecking(); }));
  EXPECT_EQ(made->controller().window().headline(), "Could not check for updates");
  // No second connection is waiting, so the second trigger did not start another request.
  EXPECT_FALSE(feed.hasPendingConnections());
}

// Uses the application's own actions, so the real window managers are exercised here instead of
// the log.
TEST_F(Menu, TheDeckAndStatisticsItemsShowTheirWindows) {
  UserDefaults::standard().setBool("onboardingComplete", true);
  MenuBarView view;
  item(view.menu(), "Open Review Deck")->trigger();
  QWidget* deck = ReviewDeckWindowManager::shared().window();
  ASSERT_NE(deck, nullptr);
  EXPECT_TRUE(test::waitUntil([&] { return deck->isVisible(); }));
  EXPECT_EQ(deck->windowTitle(), QStringLiteral("Review Deck"));
  deck->close();
  // The manager is reset once its window is closed; the deck pointer must not be used after this.
  ReviewDeckWindowManager::resetShared();

  item(view.menu(), "Usage Stats")->trigger();
  QWidget* stats = StatsWindowManager::shared().window();
  ASSERT_NE(stats, nullptr);
  EXPECT_TRUE(test::waitUntil([&] { return stats->isVisible(); }));
  EXPECT_EQ(stats->windowTitle(), QStringLiteral("Usage Stats"));
  stats->close();
}

TEST_F(Menu, ScreenshotsOfTheOpenMenu) {
  UserDefaults::standard().setBool("onboardingComplete", true);
  UserDefaults::standard().setString("targetLanguage", "fr");
  for (const bool dark : {false, true}) {
    // Applied before the view is built, so the menu is created in the appearance it is grabbed in.
    AppearanceMode::apply(dark ? AppearanceMode::dark : AppearanceMode::light);
    auto view = make();
    QMenu* menu = view->menu();
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }));
    QMenu* languages = item(menu, "Target Language")->menu();
    menu->setActiveAction(item(menu, "Target Language"));
    // The submenu is opened by hand at the top right corner of its row, where it would normally
    // appear, so no mouse movement is needed.
    languages->popup(menu->mapToGlobal(menu->actionGeometry(item(menu, "Target Language")).topRight()));
    ASSERT_TRUE(test::waitUntil([&] { return languages->isVisible(); }));
    // Gives both menus time to finish painting before they are grabbed.
    test::spinFor(std::chrono::milliseconds(100));
    // The two menus are separate windows, so one grab cannot hold both; they are grabbed singly
    // and put together below.
    const QImage main = menu->grab().toImage();
    const QImage sub = languages->grab().toImage();
    const int subTop = menu->actionGeometry(item(menu, "Target Language")).top();
    // Leaves a gap of 8 pixels and makes room for whichever menu reaches lower. With menus of
    // 200x300 and 180x250 and a row at 30, the picture is 388 wide and max(300, 280) = 300 high.
    QImage out(main.width() + sub.width() + 8, std::max(main.height(), subTop + sub.height()), QImage::Format_RGB32);
    out.fill(dark ? QColor(30, 30, 34) : QColor(250, 250, 250));
    QPainter p(&out);
    p.drawImage(0, 0, main);
    p.drawImage(main.width() + 8, subTop, sub);
    // Ends painting before the image is saved.
    p.end();
    const QDir dir(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots"));
    QDir().mkpath(dir.path());
    EXPECT_TRUE(out.save(dir.filePath(dark ? "menu-dark.png" : "menu-light.png")));
    EXPECT_GT(main.height(), 200);
    languages->hide();
    menu->hide();
  }
  AppearanceMode::apply(AppearanceMode::system);
}

TEST(ApplicationIcon, IsGlossmeresOwnDrawing) {
  // The SVG built into the program, drawn through Qt's SVG icon engine.
  const QImage icon = AppDelegate::applicationIcon().pixmap(64, 64).toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSize(64, 64));
  // Counts nearly opaque pixels. More than half of the 4096, that is over 2048, must be covered,
  // so an empty or almost empty drawing fails even though its size is right.
  int opaque = 0;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) opaque += qAlpha(icon.pixel(x, y)) > 200;
  EXPECT_GT(opaque, 64 * 64 / 2);
}
