#include "app/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "app/ApplicationScenes.h"
#include "app/HotkeyNotice.h"
#include "app/views/AppearanceMode.h"
#include "app/views/WindowScenes.h"
#include "app/views/LookAndFeel.h"
#include "lookup/HotkeyManager.h"
#include "lookup/HoverController.h"
#include "lookup/LiveTranslationService.h"
#include "lookup/LookupEngine.h"
#include "lookup/WordLookupRules.h"
#include "platform/language/LanguageWarmUp.h"
#include "platform/core/FileWriter.h"
#include "platform/core/Folders.h"
#include "platform/core/Log.h"
#include "platform/core/Session.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"
#include "records/NotificationScheduler.h"
#include "records/ReviewDeckStore.h"
#include "setup/MenuBarView.h"
#include "review/LookupMilestoneManager.h"
#include "review/NativeSharePresenter.h"
#include "review/ReviewDeckWindowManager.h"

namespace gm {

namespace {
// The card a reminder is about, when its "cardId" is a string holding a UUID.
std::optional<QUuid> reminderCardId(const Notification& notification) {
  const QVariant value = notification.request.content.userInfo.value(NotificationScheduler::kCardIdKey);
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return parseUuid(value.toString());
}

// The application's activation: its visible windows come to the front and the
// first of them takes the focus. The floating panels never take it.
void activateApplication() {
  QWidget* focus = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || (w->windowFlags() & Qt::WindowDoesNotAcceptFocus)) continue;
    w->raise();
    if (!focus) focus = w;
  }
  if (focus) bringWindowToFront(focus);
}
}  // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
  // No taskbar entry and no main window: the tray item is the only presence.
  QApplication::setQuitOnLastWindowClosed(false);
  // From here on files are written off the event loop, in order, and written out
  // before the process ends, however it ends.
  FileWriter::shared().setBackground(true);
  FileWriter::drainSharedAtExit();

  // Said once here; the program runs on and each save that fails says so too.
  QString folderError;
  if (!createAppSupportDirectory(&folderError)) {
    logLine(QStringLiteral("[AppDelegate] Could not create the data folder %1: %2. Cards, lookups and statistics "
                           "are kept only until Glossmere quits.")
                .arg(appSupportDirectory(), folderError));
  }

  // Images emailed in an earlier run were left there for its mail client; they go now.
  NativeSharePresenter::removeEarlierEmailAttachments();

  auto& defaults = UserDefaults::standard();
  defaults.registerDefaults({{QStringLiteral("axWordLookupEnabled"), true}, {QStringLiteral("ocrFallbackEnabled"), true}});

  AppearanceMode::applyStored();
  // Windows are opened by their scene identifier, never at launch.
  setWindowOpener([](const QString& identifier) { return ApplicationScenes::shared().openWindow(identifier); });
  ApplicationScenes::shared();

  NotificationCenter::current().setDelegate(this);
  NotificationScheduler::shared().registerNotificationCategories();

  auto& hotkey = HotkeyManager::shared();
  hotkey.onHotkeyPressed = [] {
    // The word road starts the word tagger; the recognition models load when a lookup
    // first takes the screen-text road.
    QTimer::singleShot(0, [] { LookupEngine::shared().handleHotkeyPressed(); });
  };
  hotkey.onHotkeyReleased = [] {
    QTimer::singleShot(0, [] {
      // A release that comes before its press has chosen a road waits for it.
      LookupEngine::shared().whenPressesDecided([] {
        auto& engine = LookupEngine::shared();
        if (!engine.lastLookupWasPassage()) {
          HoverController::shared().hotkeyReleased();
        } else if (auto* panel = engine.passageOverlayWindow()) {
          panel->dismissAfterMinimumDuration();
        }
      });
    });
  };
  // A hotkey that is not working must not look like one that is. In a Wayland
  // session no hotkey can be had, and the session notice below says why.
  if (!hotkey.registerAtLaunch() && !isWaylandSession()) {
    HotkeyNotice::post(HotkeyManager::displayString(hotkey.currentKeyCode(), hotkey.currentModifiers()));
  }

  auto& controller = HoverController::shared();
  controller.setSuccessfulLookupHandler(
      [](const QString& source, const QString& translation, const QString& language, DetectedDirection direction) {
        LookupMilestoneManager::shared().recordSuccessfulLookup(source, translation, language, direction);
      });
  controller.start();

  const bool onboardingComplete = defaults.boolForKey(QStringLiteral("onboardingComplete"));
  NotificationScheduler::shared();
  readNotificationSettings();
  if (onboardingComplete) {
    QTimer::singleShot(0, [] { NotificationScheduler::shared().reschedule(); });
  }

  installTrayItem();
  // In a Wayland session the hotkey and the screen stay out of reach; say so once.
  sessionNotice_.showIfNeeded();

  // Load language data and the tagger now, off the event loop, so the first press
  // does not pay for them.
  QTimer::singleShot(0, [] { warmUpLanguageServices(storedTargetLanguage()); });
  // A new learning language is loaded and kept like the first; the previous one's
  // dictionaries are then released when unused.
  connect(&defaults, &UserDefaults::changed, this, [this] {
    const QString language = storedTargetLanguage();
    if (language == warmedLanguage_) return;
    warmedLanguage_ = language;
    warmUpLanguageServices(language);
    LiveTranslationService::shared().releaseSessionsWithout(LocaleLanguage(language));
  });
  warmedLanguage_ = storedTargetLanguage();
}

QCoro::Task<> AppDelegate::readNotificationSettings() {
  const NotificationSettings settings = co_await NotificationCenter::current().notificationSettings();
  NotificationScheduler::shared().handleNotificationSettings(settings);
}

void AppDelegate::applicationWillTerminate() {
  HotkeyManager::shared().unregister();
  // Whatever is still on its way to disk is written before the process ends.
  FileWriter::shared().drainBeforeExit();
}

QIcon AppDelegate::applicationIcon() { return QIcon(QStringLiteral(":/glossmere.svg")); }

void AppDelegate::installTrayItem() {
  QApplication::setWindowIcon(applicationIcon());
  // Built now, so a new user meets the setup guide at the first start.
  menuBar_ = std::make_unique<MenuBarView>();

  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    logLine(QStringLiteral("[AppDelegate] No system tray is available; start Glossmere again to show its menu."));
  }
  tray_ = std::make_unique<QSystemTrayIcon>();
  tray_->setIcon(applicationIcon());
  tray_->setToolTip(QStringLiteral("Glossmere"));
  tray_->setContextMenu(menuBar_->menu());
  connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) showMenuAtPointer();
  });
  tray_->show();
}

void AppDelegate::showMenuAtPointer() {
  if (menuBar_) menuBar_->menu()->popup(QCursor::pos());
}

void AppDelegate::didReceiveResponse(const NotificationResponse& response, std::function<void()> completionHandler) {
  const auto cardId = reminderCardId(response.notification);
  if (!cardId) {
    QTimer::singleShot(0, [] { activateApplication(); });
    completionHandler();
    return;
  }
  const QString action = response.actionIdentifier;
  const QUuid id = *cardId;
  QTimer::singleShot(0, [action, id] {
    auto& deck = ReviewDeckStore::shared();
    if (action == NotificationScheduler::kKnowItActionIdentifier) {
      deck.setStatus(CardStatus::KnowIt, id);
    } else if (action == NotificationScheduler::kReviewAgainActionIdentifier) {
      deck.setStatus(CardStatus::ReviewAgain, id);
    }
    deck.markShown(id, NotificationScheduler::reminderInterval());
    NotificationScheduler::shared().reschedule();
    // A click on the reminder itself opens the review window.
    if (action != NotificationScheduler::kKnowItActionIdentifier &&
        action != NotificationScheduler::kReviewAgainActionIdentifier) {
      ReviewDeckWindowManager::shared().show();
    }
  });
  completionHandler();
}

void AppDelegate::willPresent(const Notification& notification,
                              std::function<void(PresentationOptions)> completionHandler) {
  completionHandler(PresentationOptions(PresentationOption::Banner) | PresentationOption::Sound);
  const auto cardId = reminderCardId(notification);
  if (!cardId) return;
  const QUuid id = *cardId;
  QTimer::singleShot(0, [id] {
    ReviewDeckStore::shared().markShown(id, NotificationScheduler::reminderInterval());
    NotificationScheduler::shared().reschedule();
  });
}

}  // namespace gm
