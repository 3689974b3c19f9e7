#pragma once

#include <QDir>
#include <QFile>

#include "FakeNotificationCenter.h"
#include "TestEnv.h"
#include "platform/core/Folders.h"
#include "records/ConfusionLogStore.h"
#include "records/NotificationScheduler.h"
#include "records/ReviewDeckStore.h"
#include "records/UsageEventStore.h"

namespace gm::test {

// A temporary HOME, a fake notification centre and fresh shared stores, so each
// test starts from empty files and leaves nothing behind.
struct StoreTestEnv {
  ScopedHome home;
  FakeNotificationCenter center;

  StoreTestEnv() { resetShared(); }
  ~StoreTestEnv() {
    waitUntil([this] { return center.idle(); });
    resetShared();
  }

  static void resetShared() {
    NotificationScheduler::resetShared();
    ReviewDeckStore::resetShared();
    ConfusionLogStore::resetShared();
    UsageEventStore::resetShared();
  }

  static QString dataFile(const QString& name) { return appSupportDirectory() + "/" + name; }
  static void writeDataFile(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(appSupportDirectory());
    QFile f(dataFile(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
  }
  static QByteArray readDataFile(const QString& name) {
    QFile f(dataFile(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
  }
};

}  // namespace gm::test
