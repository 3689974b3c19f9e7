#include <QApplication>

#include "app/AppDelegate.h"
#include "platform/core/Log.h"
#include "platform/core/QuitSignals.h"
#include "platform/instance/SingleInstance.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Glossmere"));
  QApplication::setOrganizationName(QStringLiteral("Glossmere"));
  QApplication::setDesktopFileName(QStringLiteral("glossmere"));
  QApplication::setQuitOnLastWindowClosed(false);

  // One instance per session: a second one could not take the hotkey and would
  // race the first on the data files. The running one shows its menu instead.
  gm::SingleInstance instance;
  if (!instance.claim()) {
    gm::logLine(QStringLiteral("[SingleInstance] %1").arg(instance.errorString()));
    return instance.errorString().startsWith(QStringLiteral("Glossmere is already running")) ? 0 : 1;
  }

  gm::AppDelegate delegate;
  QObject::connect(&instance, &gm::SingleInstance::activationRequested, &delegate, &gm::AppDelegate::showMenuAtPointer);

  gm::QuitSignals quitSignals;
  QObject::connect(&quitSignals, &gm::QuitSignals::quitRequested, &app, [] { QApplication::quit(); });
  QObject::connect(&app, &QApplication::aboutToQuit, &delegate, &gm::AppDelegate::applicationWillTerminate);

  delegate.applicationDidFinishLaunching();
  return QApplication::exec();
}
