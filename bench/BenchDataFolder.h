#pragma once

#include <QDBusConnection>
#include <QDir>
#include <QTemporaryDir>

#include "platform/core/Folders.h"
#include "platform/core/UserDefaults.h"
#include "platform/notifications/FreedesktopNotificationCenter.h"

namespace gm::bench {

// A private data and settings folder and a notification centre that reaches no bus
// (its pending list is local), for benchmarks of the stores.
struct DataFolder {
  QTemporaryDir dir;
  FreedesktopNotificationCenter center{QDBusConnection(QStringLiteral("no-bus"))};
  DataFolder() {
    qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    UserDefaults::resetStandard();
    NotificationCenter::setCurrent(&center);
  }
  ~DataFolder() { NotificationCenter::setCurrent(nullptr); }
};

}  // namespace gm::bench
