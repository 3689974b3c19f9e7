#include <QApplication>

#include "app/AppDelegate.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FreedMemory.h"
#include "platform/core/Log.h"
#include "platform/core/QuitSignals.h"
#include "platform/instance/SingleInstance.h"
#include "platform/screen/DisplayConnection.h"

int main(int argc, char** argv) {
  gm::limitAllocatorArenas();
  gm::failWritesPastFileSizeLimit();
  // Before the application object: without a display Qt aborts with advice
  // about reinstalling, which hides the cause.
  if (const auto problem = gm::DisplayConnection::problem()) {
    gm::logLine(QStringLiteral("[DisplayConnection] %1").arg(*problem));
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Glossmere"));
  QApplication::setOrganizationName(QStringLiteral("Glossmere"));
  QApplication::setDesktopFileName(QStringLiteral("glossmere"));
  QApplication::setQuitOnLastWindowClosed(false);

  // One instance per session: a second one could not take the hotkey and would
  // race the first on the data files. The running one shows its menu instead.
  gm::SingleInstance instance;
  if (!instance.claim()) {
    if (instance.anotherInstanceAnswered()) {
      gm::logLine(QStringLiteral("[SingleInstance] %1").arg(instance.errorString()));
      return 0;
    }
    // Without the socket this copy still works; only a second start cannot find it.
    gm::logLine(QStringLiteral("[SingleInstance] %1; Glossmere runs on, but a second start will not find this one.")
                    .arg(instance.errorString()));
  }

  gm::AppDelegate delegate;
  QObject::connect(&instance, &gm::SingleInstance::activationRequested, &delegate, &gm::AppDelegate::showMenuAtPointer);

  gm::QuitSignals quitSignals;
  QObject::connect(&quitSignals, &gm::QuitSignals::quitRequested, &app, [] { QApplication::quit(); });
  QObject::connect(&app, &QApplication::aboutToQuit, &delegate, &gm::AppDelegate::applicationWillTerminate);

  delegate.applicationDidFinishLaunching();
  return QApplication::exec();
}
