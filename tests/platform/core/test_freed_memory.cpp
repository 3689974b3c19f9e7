// Helper programs started with the process's allocator.
#include <gtest/gtest.h>

#include <QProcess>

#include "platform/core/FreedMemory.h"

using namespace gm;

namespace {

// What a child started with env maps and sees.
QString childSees(const QProcessEnvironment& env, const QString& script) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
  if (!p.waitForFinished(10000)) return {};
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

}  // namespace

TEST(ProcessAllocator, AHelperProgramRunsWithItAndKeepsWhatItsEnvironmentSays) {
  QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
  plain.remove("LD_PRELOAD");
  plain.remove("MALLOC_CONF");
  const QProcessEnvironment env = withProcessAllocator(plain);
  EXPECT_TRUE(childSees(env, "cat /proc/self/maps").contains("libjemalloc")) << env.value("LD_PRELOAD").toStdString();
  EXPECT_TRUE(env.value("MALLOC_CONF").contains("narenas:1"));
  EXPECT_FALSE(childSees(plain, "cat /proc/self/maps").contains("libjemalloc"));

  // A preload and allocator settings of the user's stay; asking twice adds nothing.
  QProcessEnvironment own = plain;
  own.insert("LD_PRELOAD", "/nonexistent/libmine.so");
  own.insert("MALLOC_CONF", "narenas:2");
  const QProcessEnvironment both = withProcessAllocator(withProcessAllocator(own));
  const QStringList preload = both.value("LD_PRELOAD").split(':');
  ASSERT_EQ(preload.size(), 2) << both.value("LD_PRELOAD").toStdString();
  EXPECT_TRUE(preload[0].endsWith("libjemalloc.so.2"));
  EXPECT_EQ(preload[1], "/nonexistent/libmine.so");
  EXPECT_EQ(both.value("MALLOC_CONF"), "narenas:2");
}
