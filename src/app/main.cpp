#include <QApplication>

#include "platform/core/QuitSignals.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Glossmere"));
  QApplication::setOrganizationName(QStringLiteral("Glossmere"));
  QApplication::setQuitOnLastWindowClosed(false);

  gm::QuitSignals quitSignals;
  QObject::connect(&quitSignals, &gm::QuitSignals::quitRequested, &app, [] { QApplication::quit(); });

  return QApplication::exec();
}
