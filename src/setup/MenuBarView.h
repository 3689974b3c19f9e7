#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "review/ShareCardImage.h"

class QAction;
class QActionGroup;
class QMenu;

namespace gm {

// The tray item's menu: the switch for lookups, the learning language, the
// window openers, the update check, sharing the application and Quit. It holds
// no state of its own: every item reads the preferences when the menu is built
// or opened and writes them at once. While setup is not finished, building and
// every opening bring up the setup guide.
class MenuBarView : public QObject {
  Q_OBJECT
 public:
  struct LanguageEntry {
    QString text;
    QString code;
  };
  // The nine learning languages, in menu order.
  static const QList<LanguageEntry>& languages();

  // What the items call; live() gives the application's own.
  struct Actions {
    // Opens a scene window by identifier ("setup-guide", "settings"). On X11 an
    // application is activated through its window: the opener raises it and asks
    // the window manager to activate it.
    std::function<bool(const QString&)> openWindow;
    std::function<void()> showReviewDeck;
    std::function<void()> showStats;
    std::function<void()> checkForUpdates;
    std::function<void(const QString& text, const QImage& image)> share;
    std::function<void()> quit;
    static Actions live();
  };

  explicit MenuBarView(Actions actions = Actions::live(), QObject* parent = nullptr);
  ~MenuBarView() override;

  QMenu* menu() const { return menu_.get(); }

  // Re-reads the stored values into the items (before every opening).
  void refresh();
  void showSetupGuideIfNeeded();
  void openAppWindow(const QString& identifier);
  void checkForUpdates();
  void shareApp();

  // The application share: its text and the strings of its card.
  static QString appShareText();
  static ShareCardTexts appShareCardTexts();

 private:
  Actions actions_;
  std::unique_ptr<QMenu> menu_;
  QAction* enabledToggle_ = nullptr;
  QActionGroup* languageGroup_ = nullptr;
};

}  // namespace gm
