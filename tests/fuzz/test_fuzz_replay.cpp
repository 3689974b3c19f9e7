// Every seed and every input that once failed, through its target: a short,
// deterministic replay of the fuzzers' findings in the normal test run.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "FuzzTargets.h"
#include "TestEnv.h"

using namespace gm;

TEST(FuzzReplay, CorpusAndRegressionsPassEveryTarget) {
  test::LogCapture quiet;
  int replayed = 0;
  for (const auto& target : fuzz::targets()) {
    for (const char* set : {"corpus", "regressions"}) {
      const QDir folder(QStringLiteral(GLOSSMERE_FUZZ_DIR "/%1/%2").arg(set, target.name));
      for (const QFileInfo& input : folder.entryInfoList(QDir::Files, QDir::Name)) {
        QFile f(input.absoluteFilePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(target.run(f.readAll())) << target.name << ": " << input.filePath().toStdString();
        ++replayed;
      }
    }
    EXPECT_FALSE(QDir(QStringLiteral(GLOSSMERE_FUZZ_DIR "/corpus/%1").arg(target.name)).isEmpty()) << target.name;
  }
  EXPECT_GT(replayed, 40);
}
