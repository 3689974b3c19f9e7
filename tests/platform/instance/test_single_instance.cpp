/*
 * Each test points XDG_RUNTIME_DIR at a fresh temporary directory before it builds an instance and
 * puts the old value back at the end, so the sockets stay apart from those of the real session.
 * One test lets two instances compete for a name, the other puts a dead file in the way.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "platform/instance/SingleInstance.h"

using namespace gm;

TEST(SingleInstance, SecondClaimActivatesTheFirst) {
  QTemporaryDir runtime;
  const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  {
    SingleInstance first(QStringLiteral("glossmere-test"));
    ASSERT_TRUE(first.claim()) << first.errorString().toStdString();
    QSignalSpy spy(&first, &SingleInstance::activationRequested);

    SingleInstance second(QStringLiteral("glossmere-test"));
    EXPECT_FALSE(second.claim());
    EXPECT_FALSE(second.errorString().isEmpty());
    // The request need not have arrived when claim() returns, so the count is polled.
    EXPECT_TRUE(test::waitUntil([&] { return spy.count() == 1; }));
  }
  // Once the first is gone, a new start claims the session again.
  SingleInstance third(QStringLiteral("glossmere-test"));
  EXPECT_TRUE(third.claim());
  qputenv("XDG_RUNTIME_DIR", old);
}

TEST(SingleInstance, StaleSocketFileDoesNotBlockAStart) {
  QTemporaryDir runtime;
  const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  SingleInstance probe(QStringLiteral("glossmere-test"));
  QFile stale(probe.socketPath());
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  // Nothing listens behind this plain file, yet the path is taken.
  stale.close();
  EXPECT_TRUE(probe.claim()) << probe.errorString().toStdString();
  qputenv("XDG_RUNTIME_DIR", old);
}
