// Cache files: what is at their path is the program's own file or nothing: a FIFO or
// a link is neither read nor followed, a write replaces whatever is there, and a
// block that does not match its sum is never read as content.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include "TestEnv.h"
#include "platform/core/CacheFile.h"

using namespace gm;

namespace {

constexpr char kMagic[] = "GMTEST1\n";

QByteArray cacheBytes(const QByteArray& description, const QByteArray& content) {
  QByteArray bytes = CacheFile::header(QByteArrayView(kMagic, 8), description);
  bytes += content;
  CacheFile::finish(bytes);
  return bytes;
}

// Content several blocks long whose every byte tells where it is.
QByteArray patterned(qsizetype size) {
  QByteArray out(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) out[i] = char((i * 131) >> 3);
  return out;
}

}  // namespace

TEST(CacheFile, AWrittenFileReadsBackItsContent) {
  QTemporaryDir dir;
  const QString path = dir.filePath("deep/folder/test.cache");
  const QByteArray content = patterned(3 * CacheFile::kBlockSize + 123);
  QString error;
  ASSERT_TRUE(CacheFile::write(path, cacheBytes("sources\n", content), &error)) << error.toStdString();
  for (const CacheFile::Check check : {CacheFile::Check::atOpen, CacheFile::Check::onFirstRead}) {
    auto f = CacheFile::open(path, QByteArrayView(kMagic, 8), "sources\n", check);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size() - f->contentOffset(), content.size());
    EXPECT_EQ(f->read(f->contentOffset(), content.size()), content);
    EXPECT_EQ(f->read(f->contentOffset() + 4000, 300), content.mid(4000, 300));  // across a block's end
    EXPECT_FALSE(f->read(f->size() - 1, 2));  // past the content: the sums are not content
    EXPECT_FALSE(f->damaged());
  }
  EXPECT_FALSE(CacheFile::open(path, QByteArrayView(kMagic, 8), "other sources\n"));
  EXPECT_FALSE(CacheFile::open(path, QByteArrayView("GMTEST2\n", 8), "sources\n"));
}

// A FIFO, a directory or a link at the path is not read: a FIFO would keep the opening
// thread waiting for a writer for ever.
TEST(CacheFile, OnlyARegularFileAtThePathIsOpened) {
  QTemporaryDir dir;
  const QByteArray bytes = cacheBytes("sources\n", patterned(5000));
  const QString good = dir.filePath("good.cache");
  ASSERT_TRUE(test::writeFileBytes(good, bytes));
  ASSERT_TRUE(CacheFile::open(good, QByteArrayView(kMagic, 8), "sources\n"));

  test::BlockingFifo fifo(dir.filePath("fifo.cache"), bytes);
  ASSERT_TRUE(fifo.made());
  EXPECT_FALSE(CacheFile::open(dir.filePath("fifo.cache"), QByteArrayView(kMagic, 8), "sources\n"));
  EXPECT_FALSE(fifo.fedByWatchdog()) << "opening the FIFO waited for a writer";

  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.cache"));
  EXPECT_FALSE(CacheFile::open(dir.filePath("folder.cache"), QByteArrayView(kMagic, 8), "sources\n"));
  ASSERT_TRUE(QFile::link(good, dir.filePath("link.cache")));
  EXPECT_FALSE(CacheFile::open(dir.filePath("link.cache"), QByteArrayView(kMagic, 8), "sources\n"));
}

// Whatever is at the path is replaced by the new file; what a link points to is left
// as it was, and a dangling link makes no file where it points.
TEST(CacheFile, AWriteReplacesALinkNotItsTarget) {
  QTemporaryDir dir;
  const QByteArray notes = "a user's own notes\n";
  const QString target = dir.filePath("notes.txt");
  ASSERT_TRUE(test::writeFileBytes(target, notes));
  const QString nowhere = dir.filePath("missing/elsewhere.txt");
  const QByteArray bytes = cacheBytes("sources\n", patterned(100));
  const struct {
    const char* name;
    QString linkTo;
  } cases[] = {{"link to a file", target}, {"dangling link", nowhere}, {"link to a folder", dir.path()}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QStringLiteral("cache/%1.cache").arg(++n));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("cache")));
    ASSERT_TRUE(QFile::link(c.linkTo, path));
    QString error;
    ASSERT_TRUE(CacheFile::write(path, bytes, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(test::fileBytes(path), bytes);
    EXPECT_TRUE(CacheFile::open(path, QByteArrayView(kMagic, 8), "sources\n"));
  }
  EXPECT_EQ(test::fileBytes(target), notes);
  EXPECT_FALSE(QFileInfo::exists(nowhere));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

// Any byte changed, in the header, the content or the sums, keeps the file from use:
// at open when it is checked whole; at the first read of its block otherwise, which
// then fails while other blocks still read.
TEST(CacheFile, AChangedByteIsCaughtByItsBlocksSum) {
  QTemporaryDir dir;
  const QString path = dir.filePath("test.cache");
  const QByteArray content = patterned(4 * CacheFile::kBlockSize);
  const QByteArray good = cacheBytes("sources\n", content);
  const qsizetype contentAt = good.size() - content.size() - 5 * 4;  // 4 blocks and a bit: 5 sums
  const struct {
    const char* name;
    qsizetype at;
    bool inHeaderBlock;  // checked at every open
  } cases[] = {
      {"the description", 30, true},
      {"the first content byte", contentAt, true},
      {"mid-content", contentAt + 2 * CacheFile::kBlockSize + 7, false},
      {"the last content byte", good.size() - 5 * 4 - 1, false},
      {"a sum", good.size() - 3 * 4 + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = good;
    bytes[c.at] = char(bytes[c.at] ^ 0x10);
    ASSERT_TRUE(test::writeFileBytes(path, bytes));
    EXPECT_FALSE(CacheFile::open(path, QByteArrayView(kMagic, 8), "sources\n"));
    auto lazy = CacheFile::open(path, QByteArrayView(kMagic, 8), "sources\n", CacheFile::Check::onFirstRead);
    if (c.inHeaderBlock) {
      EXPECT_FALSE(lazy);
      continue;
    }
    ASSERT_TRUE(lazy);
    EXPECT_FALSE(lazy->read(lazy->contentOffset(), content.size()));
    EXPECT_TRUE(lazy->damaged());
    // The file goes, so the next open makes it again.
    lazy->discard();
    EXPECT_FALSE(QFileInfo::exists(path));
  }
  // One damaged block: the others still read before it is found.
  QByteArray bytes = good;
  bytes[contentAt + 3 * CacheFile::kBlockSize + 1] ^= 0x01;
  ASSERT_TRUE(test::writeFileBytes(path, bytes));
  auto lazy = CacheFile::open(path, QByteArrayView(kMagic, 8), "sources\n", CacheFile::Check::onFirstRead);
  ASSERT_TRUE(lazy);
  EXPECT_EQ(lazy->read(lazy->contentOffset() + 100, 50), content.mid(100, 50));
  EXPECT_FALSE(lazy->damaged());
  EXPECT_FALSE(lazy->read(lazy->contentOffset() + 3 * CacheFile::kBlockSize, 10));
  EXPECT_TRUE(lazy->damaged());
}

// A file cut short (or replaced by another) after it was opened: reads fail, never
// fault, and discard() leaves another file at the path alone.
TEST(CacheFile, AFileCutShortUnderItFailsItsReads) {
  QTemporaryDir dir;
  const QString path = dir.filePath("test.cache");
  const QByteArray content = patterned(4 * CacheFile::kBlockSize);
  ASSERT_TRUE(test::writeFileBytes(path, cacheBytes("sources\n", content)));
  auto f = CacheFile::open(path, QByteArrayView(kMagic, 8), "sources\n");
  ASSERT_TRUE(f);
  ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), f->contentOffset() + 10), 0);
  EXPECT_EQ(f->read(f->contentOffset(), 10), content.left(10));
  EXPECT_FALSE(f->read(f->contentOffset() + 2 * CacheFile::kBlockSize, 10));

  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(test::writeFileBytes(path, "another file"));
  f->discard();
  EXPECT_EQ(test::fileBytes(path), "another file");
}
