/*
 * Runs AppDelegate through complete launches, from applicationDidFinishLaunching to
 * applicationWillTerminate. Each test first builds a StoreTestEnv and seeds whatever defaults,
 * data files or competing key grab it needs, because the launch acts on what it finds. Results are
 * then read from process-wide objects such as HotkeyManager and ApplicationScenes, and from the
 * lists kept by env.center. Work that may finish after the launch call returns is awaited with
 * waitUntil, while things that must not happen get a fixed spin of the event loop. The hotkey and
 * the palette outlive a test, so they have to be released before the next one.
 */
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <gtest/gtest.h>

#include "../../records/StoreTestEnv.h"
#include "app/AppDelegate.h"
#include "app/ApplicationScenes.h"
#include "app/HotkeyNotice.h"
#include "XTestSupport.h"
#include "setup/OnboardingGuideView.h"
#include "app/views/AppearanceMode.h"
#include "lookup/HotkeyManager.h"
#include "platform/core/UserDefaults.h"
#include "review/NativeSharePresenter.h"
#include "setup/UpdaterManager.h"

using namespace gm;

// A returning user: setup done, one card in the deck, dark appearance stored.
TEST(AppLaunch, ReturningUserGetsHotkeyAppearanceCategoriesAndAFreshPlan) {
  test::StoreTestEnv env;
  test::LogCapture log;
  // Set before the launch, which turns it into the logged status line and the
  // notificationPermissionGranted flag checked near the end.
  env.center.settings.authorizationStatus = AuthorizationStatus::Authorized;
  // The id given here is what the first planned reminder's identifier has to end with.
  test::StoreTestEnv::writeDataFile(
      "review_deck.json",
      R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","sourceText":"house","translation":"maison","status":"new"}])");
  auto& defaults = UserDefaults::standard();
  defaults.setBool("onboardingComplete", true);
  defaults.setString("appearanceMode", "dark");

  // An image emailed in an earlier run.
  const QString attachment = NativeSharePresenter::emailAttachmentFolder() + "/glossmere-share-Ab12Cd.png";
  // QFile::open creates a file but no missing folders, so the folder has to be there first.
  ASSERT_TRUE(QDir().mkpath(NativeSharePresenter::emailAttachmentFolder()));
  {
    QFile f(attachment);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png");
    f.flush();  // a later flush would set the time anew
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
  }

  // Declared after env, so it is destroyed first and the environment outlasts it.
  AppDelegate delegate;
  delegate.applicationDidFinishLaunching();

  // Awaited, so the removal may also happen after the launch call has returned.
  EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(attachment); }));
  EXPECT_TRUE(defaults.boolForKey("axWordLookupEnabled"));
  EXPECT_TRUE(defaults.boolForKey("ocrFallbackEnabled"));
  EXPECT_FALSE(defaults.storedObject("axWordLookupEnabled").isValid());  // registered, not written
  // Lightness runs from 0 to 255, so a value below 128 lies in the darker half.
  EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128);
  EXPECT_EQ(NotificationCenter::current().delegate(), &delegate);
  ASSERT_EQ(env.center.categories.size(), 1);
  EXPECT_EQ(env.center.categories[0].identifier, "FLASHCARD_REMINDER");
  EXPECT_TRUE(HotkeyManager::shared().hasRegisteredHotkey());
  EXPECT_EQ(HotkeyManager::shared().currentKeyCode(), 49u);
  EXPECT_EQ(HotkeyManager::shared().currentModifiers(), 6144u);  // Ctrl+Alt+Space
  EXPECT_EQ(UpdaterManager::existing(), nullptr);  // made only by the first "Check for Updates…"
  // An absence cannot be waited for. The loop runs for 100 ms so that a wrongly opened guide would
  // have time to appear.
  test::spinFor(std::chrono::milliseconds(100));
  EXPECT_EQ(ApplicationScenes::shared().window("setup-guide"), nullptr);

  // The single card fills all 60 requests. This is an assertion because the next check indexes the
  // first entry.
  ASSERT_TRUE(test::waitUntil([&] { return env.center.added.size() == 60; }));
  EXPECT_TRUE(env.center.added[0].identifier.endsWith("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
  for (const NotificationRequest& r : env.center.added) EXPECT_NE(r.identifier, HotkeyNotice::kIdentifier);
  // This test never stores the flag itself, so a true value comes from the launch.
  ASSERT_TRUE(test::waitUntil([&] { return defaults.boolForKey("notificationPermissionGranted"); }));
  EXPECT_TRUE(log.logLines().contains("[NotificationScheduler] authorization status: authorized (granted=1)"))
      << log.logLines().join("\n").toStdString();

  // HotkeyManager::shared() lives on after the test. A key still held here would make the other
  // client's grab of the same combination fail in a later test.
  delegate.applicationWillTerminate();
  EXPECT_FALSE(HotkeyManager::shared().hasRegisteredHotkey());
  // The launch forced the dark look on the whole application, so it is released for the tests that
  // follow.
  AppearanceMode::apply(AppearanceMode::system);
}

// A new user: the start opens the setup guide; a finished setup does not (above).
TEST(AppLaunch, NewUserGetsTheSetupGuide) {
  // Nothing is stored under onboardingComplete here, and that alone makes this a new user.
  test::StoreTestEnv env;
  AppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  // The window may open after the launch call returns. The assertion also protects the pointer
  // used below.
  ASSERT_TRUE(test::waitUntil([] { return ApplicationScenes::shared().window("setup-guide") != nullptr; }));
  QWidget* window = ApplicationScenes::shared().window("setup-guide");
  EXPECT_EQ(window->windowTitle(), "Setup Guide");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->width(), 480);
  auto* guide = window->findChild<OnboardingGuideView*>();
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->currentStep(), 0);
  EXPECT_TRUE(env.center.added.isEmpty());  // no re-plan before setup is finished
  window->close();
  delegate.applicationWillTerminate();
}

// The hotkey is taken by another program: the user is told so on the desktop,
// with the combination and where to choose another, not only in the log.
TEST(AppLaunch, AHotkeyThatCannotBeRegisteredIsToldInANotification) {
  test::StoreTestEnv env;
  UserDefaults::standard().setBool("onboardingComplete", true);
  // The X server lets only one client grab a given key combination. The other client must
  // therefore take it before the launch tries, and keep it until the test ends.
  test::OtherXClient other;
  ASSERT_TRUE(other.grab(HotkeyManager::kDefaultKeyCode, HotkeyManager::kDefaultModifiers));

  AppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  EXPECT_FALSE(HotkeyManager::shared().hasRegisteredHotkey());
  // Returns a pointer into env.center.added, which may move when the list grows, so the checks
  // below call it afresh instead of keeping the pointer.
  const auto notice = [&]() -> const NotificationRequest* {
    for (const NotificationRequest& r : env.center.added)
      if (r.identifier == HotkeyNotice::kIdentifier) return &r;
    return nullptr;
  };
  ASSERT_TRUE(test::waitUntil([&] { return notice() != nullptr; }));
  EXPECT_EQ(notice()->content.title, QStringLiteral("The hotkey Ctrl+Alt+Space is not available"));
  EXPECT_EQ(notice()->content.body,
            QStringLiteral("Another application or the desktop may already use it, so pressing it looks nothing up. "
                           "Open Settings from the Glossmere icon in the system tray to choose a different hotkey."));
  EXPECT_GT(notice()->timeInterval, 0);
  delegate.applicationWillTerminate();
}

namespace {
// Programs this process started that are still running, by their command names.
QStringList runningChildren() {
  // Finds direct children only: a process counts when its parent id in /proc equals this process's
  // id.
  QStringList names;
  const QString self = QString::number(QCoreApplication::applicationPid());
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat("/proc/" + pid + "/stat");
    // A process can end between the listing and the open, and some folders in /proc belong to no
    // process.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray s = stat.readAll();
    // A command name may itself contain spaces or brackets, so the fields are counted from the
    // last closing bracket. In "812 (lt-proc) S 640 ..." it is at index 12; the text from index 14
    // splits into state "S" and parent "640", and the name is the 7 characters from index 5.
    const qsizetype close = s.lastIndexOf(')');
    const QList<QByteArray> rest = s.mid(close + 2).split(' ');
    // Ended but not yet reaped children do not count.
    if (rest.size() < 2 || rest[0] == "Z" || rest[1] != self.toLatin1()) continue;
    names << QString::fromLatin1(s.mid(s.indexOf('(') + 1, close - s.indexOf('(') - 1));
  }
  return names;
}
}  // namespace

// The word tagger's programs start only when a press takes the word road.
TEST(AppLaunch, APressWithLookupsOffStartsNoWordTagger) {
  test::StoreTestEnv env;
  UserDefaults::standard().setBool("onboardingComplete", true);
  UserDefaults::standard().setBool("translationHelperEnabled", false);
  AppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  // The launch must have installed the handler before it can be called. Calling it directly stands
  // for a key press without sending any X event.
  ASSERT_TRUE(HotkeyManager::shared().onHotkeyPressed);
  HotkeyManager::shared().onHotkeyPressed();
  HotkeyManager::shared().onHotkeyReleased();
  test::spinFor(std::chrono::milliseconds(300));
  const QStringList children = runningChildren();
  EXPECT_FALSE(children.contains("lt-proc")) << children.join(' ').toStdString();
  // Linux keeps 15 characters of a command name, and this one has exactly 15, so it can be
  // compared whole.
  EXPECT_FALSE(children.contains("apertium-tagger")) << children.join(' ').toStdString();
  delegate.applicationWillTerminate();
}
