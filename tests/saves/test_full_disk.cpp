// Every atomic save of the program on a full disk: the previous file stays as it
// was, nothing is left beside it, and the log says why the save failed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/mount.h>

namespace {

// The new content is bigger than the room left but smaller than QSaveFile's
// write buffer, so only a check of the final flush notices the failure.
constexpr qint64 kNewBytes = 14000;
constexpr qint64 kBufferBytes = 16384;

struct Save {
  const char* kind;
  const char* fileName;
  QByteArray previous;
  QString failureLine;  // %1 the file, %2 the reason
  int exitCode;
};

const Save kSaves[] = {
    {"atomic", "export.csv", "word,translation\nhouse,дом\n", "[child] %2", 1},
    {"records", "review_deck.json",
     R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","sourceText":"house","translation":"дом",)"
     R"("status":"new","nextNotificationDate":10.5,"dateAdded":10.5}])",
     "[ReviewDeckStore] Failed to persist JSON: %2", 0},
    {"defaults", "Glossmere.json", R"({"targetLanguage":"ru"})", "[UserDefaults] Could not write %1: %2", 0},
};

struct ChildRun {
  int exitCode = -1;
  QString log;
};

ChildRun runChild(const Save& save, const QString& path, qint64 limit) {
  QProcess child;
  child.start(GLOSSMERE_SAVE_CHILD,
              {save.kind, path, QString::number(kNewBytes), "--limit", QString::number(limit)});
  ChildRun run;
  if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit) return run;
  run.exitCode = child.exitCode();
  run.log = QString::fromUtf8(child.readAllStandardError());
  return run;
}

void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder that holds the previous file and not much more: a 16 KiB tmpfs when
// the test may mount one, else an ordinary folder and a file-size limit for the
// child, which fails the same writes (with EFBIG instead of ENOSPC).
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = root_.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(folder_));
    mounted_ = ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       "size=16k,mode=0755") == 0;
    limit_ = mounted_ ? 0 : 4096;
    reason_ = mounted_ ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
    RecordProperty("full_disk", mounted_ ? "tmpfs" : "RLIMIT_FSIZE");
  }
  void TearDown() override {
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
  }

  QTemporaryDir root_;
  QString folder_;
  bool mounted_ = false;
  qint64 limit_ = 0;
  QString reason_;
};

TEST_F(FullDisk, EverySaveKeepsThePreviousFileAndLogsTheReason) {
  for (const Save& save : kSaves) {
    SCOPED_TRACE(save.kind);
    // With room, the same save replaces the file with content of the intended size.
    const QString roomy = root_.filePath(QStringLiteral("roomy-%1").arg(save.kind));
    ASSERT_TRUE(QDir().mkpath(roomy));
    put(roomy + "/" + save.fileName, save.previous);
    const ChildRun ok = runChild(save, roomy + "/" + save.fileName, 0);
    EXPECT_EQ(ok.exitCode, 0) << ok.log.toStdString();
    const qint64 written = QFileInfo(roomy + "/" + save.fileName).size();
    EXPECT_GT(written, 12288);
    EXPECT_LT(written, kBufferBytes);

    const QString path = folder_ + "/" + save.fileName;
    put(path, save.previous);
    const ChildRun full = runChild(save, path, limit_);
    EXPECT_EQ(full.exitCode, save.exitCode) << full.log.toStdString();
    EXPECT_EQ(contents(path), save.previous);
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files | QDir::Hidden), QStringList{save.fileName});
    EXPECT_TRUE(full.log.contains(QString(save.failureLine).replace("%1", path).replace("%2", reason_))) << full.log.toStdString();
    QFile::remove(path);
  }
}

}  // namespace
