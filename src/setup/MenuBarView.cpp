/*
 * Builds the tray menu and connects each entry either to the stored preferences or to one of the
 * callbacks in Actions. The constructor creates all items once; refresh() then copies the stored
 * switch and language into them at the end of construction and before each opening. Clicks write
 * straight to UserDefaults, so the preferences stay the single source of truth and other readers
 * of the same keys see the choice. The openers, update check, sharing and Quit go through Actions,
 * whose callbacks may be empty, in which case the entry does nothing.
 */
#include "setup/MenuBarView.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>

#include "app/views/WindowScenes.h"
#include "platform/core/UserDefaults.h"
#include "review/NativeSharePresenter.h"
#include "review/ReviewDeckWindowManager.h"
#include "review/StatsWindowManager.h"
#include "review/ShareTexts.h"
#include "setup/UpdaterManager.h"

namespace gm {

namespace {
const QString kEnabledKey = QStringLiteral("translationHelperEnabled");
// The setup guide reads and writes this key and onboardingComplete under the same names, so a
// renaming has to be made in both places.
const QString kTargetLanguageKey = QStringLiteral("targetLanguage");
const QString kOnboardingCompleteKey = QStringLiteral("onboardingComplete");

// Tells a key that was never stored from one stored as false: the fallback applies just to the
// former, which boolForKey() alone could not show.
bool storedBool(const QString& key, bool fallback) {
  auto& defaults = UserDefaults::standard();
  if (!defaults.object(key).isValid()) return fallback;
  return defaults.boolForKey(key);
}
}  // namespace

const QList<MenuBarView::LanguageEntry>& MenuBarView::languages() {
  static const QList<LanguageEntry> entries{
      {QStringLiteral("Chinese (Simplified)"), QStringLiteral("zh-Hans")},
      {QStringLiteral("French"), QStringLiteral("fr")},
      {QStringLiteral("German"), QStringLiteral("de")},
      {QStringLiteral("Italian"), QStringLiteral("it")},
      {QStringLiteral("Japanese"), QStringLiteral("ja")},
      {QStringLiteral("Korean"), QStringLiteral("ko")},
      {QStringLiteral("Portuguese"), QStringLiteral("pt")},
      {QStringLiteral("Russian"), QStringLiteral("ru")},
      {QStringLiteral("Spanish"), QStringLiteral("es")},
  };
  return entries;
}

MenuBarView::Actions MenuBarView::Actions::live() {
  Actions a;
  a.openWindow = [](const QString& identifier) { return gm::openWindow(identifier); };
  a.showReviewDeck = [] { ReviewDeckWindowManager::shared().show(); };
  a.showStats = [] { StatsWindowManager::shared().show(); };
  // The updater exists from the first click on.
  a.checkForUpdates = [] { UpdaterManager::shared().controller().checkForUpdates(); };
  a.share = [](const QString& text, const QImage& image) { NativeSharePresenter::shared().present(text, image); };
  a.quit = [] { QApplication::quit(); };
  return a;
}

MenuBarView::MenuBarView(Actions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), menu_(std::make_unique<QMenu>()) {
  QMenu* m = menu_.get();
  enabledToggle_ = m->addAction(QString());
  enabledToggle_->setCheckable(true);
  // triggered comes from the user's action and not from setChecked(), so refresh() can set the
  // check mark without writing the preference back.
  connect(enabledToggle_, &QAction::triggered, this,
          [](bool on) { UserDefaults::standard().setBool(kEnabledKey, on); });

  QMenu* languageMenu = m->addMenu(QStringLiteral("Target Language"));
  languageGroup_ = new QActionGroup(languageMenu);
  languageGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  for (const LanguageEntry& entry : languages()) {
    QAction* a = languageMenu->addAction(entry.text);
    a->setCheckable(true);
    a->setData(entry.code);
    languageGroup_->addAction(a);
    // A copy for the handler, which runs long after the loop has ended.
    const QString code = entry.code;
    connect(a, &QAction::triggered, this, [code] { UserDefaults::standard().setString(kTargetLanguageKey, code); });
  }
  m->addSeparator();

  connect(m->addAction(QStringLiteral("Open Review Deck")), &QAction::triggered, this, [this] {
    if (actions_.showReviewDeck) actions_.showReviewDeck();
  });
  connect(m->addAction(QStringLiteral("Usage Stats")), &QAction::triggered, this, [this] {
    if (actions_.showStats) actions_.showStats();
  });
  connect(m->addAction(QStringLiteral("Setup Guide")), &QAction::triggered, this,
          [this] { openAppWindow(QStringLiteral("setup-guide")); });
  connect(m->addAction(QStringLiteral("Settings\u2026")), &QAction::triggered, this,
          [this] { openAppWindow(QStringLiteral("settings")); });
  m->addSeparator();

  connect(m->addAction(QStringLiteral("Check for Updates\u2026")), &QAction::triggered, this,
          &MenuBarView::checkForUpdates);
  connect(m->addAction(QStringLiteral("Share Glossmere\u2026")), &QAction::triggered, this, &MenuBarView::shareApp);
  m->addSeparator();

  QAction* quit = m->addAction(QStringLiteral("Quit"));
  // The desktop's convention for the Part's Command+Q.
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, [this] {
    if (actions_.quit) actions_.quit();
  });

  // The first item is shown whenever the menu opens.
  connect(m, &QMenu::aboutToShow, this, [this] {
    refresh();
    showSetupGuideIfNeeded();
  });
  // A first fill, so that menu() has correct texts and check marks before it is ever opened; until
  // here the switch has an empty title.
  refresh();
  showSetupGuideIfNeeded();
}

MenuBarView::~MenuBarView() = default;

void MenuBarView::refresh() {
  // Only an explicit false turns lookups off.
  const bool enabled = storedBool(kEnabledKey, true);
  enabledToggle_->setChecked(enabled);
  enabledToggle_->setText(enabled ? QStringLiteral("Glossmere Enabled") : QStringLiteral("Glossmere Disabled"));

  // "ru" is the default while no language is stored; the setup guide falls back to the same code,
  // so both show the same language.
  const QString language =
      UserDefaults::standard().stringForKey(kTargetLanguageKey).value_or(QStringLiteral("ru"));
  // A stored code outside the nine checks no entry.
  languageGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
  // An exclusive group would refuse to uncheck its current entry, and an unknown code could then
  // leave the old language marked. With the policy lifted, each entry is set by comparison alone,
  // and exclusivity is restored afterwards for the user's clicks.
  for (QAction* a : languageGroup_->actions()) a->setChecked(a->data().toString() == language);
  languageGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
}

void MenuBarView::showSetupGuideIfNeeded() {
  // A missing value counts as not finished, so a first start opens the guide. Once
  // finishOnboarding() in the guide has stored true, this returns at once.
  if (storedBool(kOnboardingCompleteKey, false)) return;
  if (actions_.openWindow) actions_.openWindow(QStringLiteral("setup-guide"));
}

void MenuBarView::openAppWindow(const QString& identifier) {
  if (actions_.openWindow) actions_.openWindow(identifier);
}

void MenuBarView::checkForUpdates() {
  if (actions_.checkForUpdates) actions_.checkForUpdates();
}

QString MenuBarView::appShareText() {
  // The sentence ends in a space because the address is appended directly; the card below shows
  // just the host of the same URL.
  return QStringLiteral("Learn a language as you use your computer with Glossmere. ") +
         shareWebsiteURL().toString();
}

ShareCardTexts MenuBarView::appShareCardTexts() {
  return {QStringLiteral("GLOSSMERE FOR LINUX"), QStringLiteral("Learn as you go."),
          QStringLiteral("Translate words anywhere on your computer."),
          QStringLiteral("Build fluency in the moments between \u00B7 ") + shareWebsiteURL().host()};
}

void MenuBarView::shareApp() {
  // The card image is drawn when the share is asked for, and not at all when no share callback is
  // set.
  if (actions_.share) actions_.share(appShareText(), makeShareCardImage(appShareCardTexts()));
}

}  // namespace gm
