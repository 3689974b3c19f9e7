// The inverted-dictionary index kept between runs: built once, mapped later, made
// again when its source changed or the file is damaged.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "platform/translation/MappedWordIndex.h"

// Runs MappedWordIndex::openOrBuild against temporary files, with a build callback that supplies
// the word map. The first test counts the callback's runs: one for a new file, none for a plain
// reopening, one more after the source changes and another after the index file is cut short. The
// second covers the in-memory fallback, and tells a file that cannot be kept, which is logged,
// from an empty path, which is not.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace gm {
namespace {

// A failed ASSERT_TRUE leaves only this helper; the calling test runs on.
void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

TEST(MappedWordIndex, BuiltOnceMappedAfterwardsAndRemadeWhenTheSourceChanges) {
  QTemporaryDir dir;
  test::LogCapture log;
  const QString source = dir.filePath("fra-eng.index");
  const QString file = dir.filePath("cache/fra-eng.widx");
  write(source, "one");
  int builds = 0;
  QHash<QString, QString> map{{"maison", "house"}, {"château", "castle"}, {"a", "one"}, {"zèbre", "zebra"}};
  // Captures by reference, so a word inserted into the map later reaches the next build.
  const auto build = [&] {
    ++builds;
    return map;
  };
  {
    const auto index = MappedWordIndex::openOrBuild(file, {source}, build);
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(index->isMapped());
    EXPECT_EQ(index->size(), 4);
    for (auto it = map.cbegin(); it != map.cend(); ++it) EXPECT_EQ(index->find(it.key()), it.value());
    // A prefix of "maison" must not match: lookup is by whole key.
    EXPECT_EQ(index->find("maiso"), std::nullopt);
    EXPECT_EQ(index->find(""), std::nullopt);
  }
  // The next start maps what is there.
  EXPECT_TRUE(MappedWordIndex::openOrBuild(file, {source}, build)->find("château") == QString("castle"));
  EXPECT_EQ(builds, 1);

  // A changed source, or a damaged file, makes it again.
  map.insert("chat", "cat");
  // Seven bytes replace three, so the source differs in size as well as content.
  write(source, "changed");
  EXPECT_EQ(MappedWordIndex::openOrBuild(file, {source}, build)->find("chat"), QString("cat"));
  EXPECT_EQ(builds, 2);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // The source stays as it was, so only the missing tail can cause the third build.
  f.resize(f.size() - 5);
  f.close();
  EXPECT_EQ(MappedWordIndex::openOrBuild(file, {source}, build)->find("zèbre"), QString("zebra"));
  EXPECT_EQ(builds, 3);
  EXPECT_TRUE(log.logLines().isEmpty());
}

TEST(MappedWordIndex, WithoutAPlaceToKeepItTheMapStaysInMemory) {
  QTemporaryDir dir;
  test::LogCapture log;
  // A plain file stands where the cache folder would have to be, so nothing can be created beneath
  // it.
  write(dir.filePath("blocker"), "a file, not a folder");
  const auto index = MappedWordIndex::openOrBuild(dir.filePath("blocker/x.widx"), {},
                                                  [] { return QHash<QString, QString>{{"maison", "house"}}; });
  EXPECT_FALSE(index->isMapped());
  EXPECT_EQ(index->find("maison"), QString("house"));
  ASSERT_EQ(log.logLines().size(), 1);
  EXPECT_TRUE(log.logLines().first().startsWith("[MappedWordIndex] Could not keep the word index at "));
  // No file at all: in memory, nothing logged.
  EXPECT_EQ(MappedWordIndex::openOrBuild(QString(), {}, [] { return QHash<QString, QString>{{"a", "b"}}; })->find("a"),
            QString("b"));
  // Still the one line from the blocked path above.
  EXPECT_EQ(log.logLines().size(), 1);
}

}  // namespace
}  // namespace gm
