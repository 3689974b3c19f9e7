/*
 * Runs writeFileAtomically and removeInterruptedSaves in real temporary folders and judges them by
 * what is left on disk. Saves are checked for content, permission bits, links, error text and
 * stray files; the clean-up is checked by planting files with similar names and counting removals.
 * The two are tied by naming: the clean-up has to recognise the names an interrupted save leaves,
 * shortened ones included.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/AtomicFile.h"

using namespace gm;

namespace {
// A file that cannot be opened gives the same empty array as an empty one, so callers compare with
// non-empty text.
QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT here leaves only this helper, not the calling test, which goes on without the
// file.
void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}
}  // namespace

TEST(AtomicFile, ReplacesContentKeepsPermissionsAndLinksLeavesNothingBehind) {
  QTemporaryDir dir;
  const QString path = dir.filePath("data.json");
  QString error;
  ASSERT_TRUE(writeFileAtomically(path, "first", &error)) << error.toStdString();
  EXPECT_EQ(contents(path), "first");

  // The mode is set between two saves because the replacement is a new file, which would otherwise
  // come with its own default mode.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  const QByteArray big(200000, 'x');  // beyond any buffer
  ASSERT_TRUE(writeFileAtomically(path, big, &error)) << error.toStdString();
  EXPECT_EQ(contents(path), big);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ASSERT_TRUE(writeFileAtomically(path, QByteArray(), &error));
  EXPECT_EQ(QFileInfo(path).size(), 0);

  // A link stays a link; its target gets the content.
  const QString link = dir.filePath("link.json");
  ASSERT_TRUE(QFile::link(path, link));
  ASSERT_TRUE(writeFileAtomically(link, "through the link", &error));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(contents(path), "through the link");

  // The two are data.json and link.json; hidden names are listed so that a dot-named temporary
  // would count too.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(AtomicFile, FailureGivesTheSystemReasonAndLeavesNoTemporary) {
  QTemporaryDir dir;
  QString error;
  EXPECT_FALSE(writeFileAtomically(dir.filePath("missing/data.json"), "x", &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(writeFileAtomically(dir.filePath("missing/data.json"), "x"));  // no error wanted

  // A folder where the file should be: the rename fails after the write.
  const QString path = dir.filePath("taken");
  ASSERT_TRUE(QDir().mkpath(path + "/inside"));
  EXPECT_FALSE(writeFileAtomically(path, "x", &error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(AtomicFile, RemovesOnlyTheLeftoversOfThatFilesSaves) {
  QTemporaryDir dir;
  const QString path = dir.filePath("review_deck.json");
  put(path, "[]");
  // QSaveFile links its unnamed file as "<name>.aKYxvR" just before the rename.
  put(dir.filePath("review_deck.json.aKYxvR"), "[partial");
  // Each name but the first comes close to the leftover pattern, the full name, a dot and six
  // letters or digits: bak is too short, abcdefg has seven, abc-ef has a hyphen, the last lacks
  // the dot.
  const QStringList kept = {"review_deck.json", "review_deck.json.corrupt-E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                            "review_deck.json.bak", "review_deck.json.abcdefg", "review_deck.json.abc-ef",
                            "other.json.abcdef", "review_deck.jsonabcdef"};
  for (const QString& name : kept) put(dir.filePath(name), "keep");
  put(dir.filePath("review_deck.json.Zz09aq"), "[");
  ASSERT_TRUE(QDir().mkpath(dir.filePath("review_deck.json.folder")));  // not a file
  ASSERT_TRUE(QFile::link(dir.filePath("other.json.abcdef"), dir.filePath("review_deck.json.linkzz")));

  EXPECT_EQ(removeInterruptedSaves(path), 2);
  // QDir::Files omits review_deck.json.folder, so its survival shows only in the count of 2 above.
  QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
  QStringList expected = kept + QStringList{"review_deck.json.linkzz"};
  left.sort();
  expected.sort();
  EXPECT_EQ(left, expected);
  EXPECT_EQ(removeInterruptedSaves(path), 0);
}

TEST(AtomicFile, NamesAsLongAsTheFolderAllowsAreSavedAndTheirLeftoversRecognised) {
  const QString e = QStringLiteral("\u00e9");  // two bytes
  const struct {
    const char* what;
    QString name;
    // With 255 bytes at most and 7 for the suffix, the stem gets 248: a 249-byte name loses the
    // final n of .json, while n plus 123 two-byte letters stops at 247, since one more would make
    // 249.
    QString leftoverStem;  // an interrupted save's name, less ".XXXXXX": cut to fit, at a letter's start
  } cases[] = {
      {"248 bytes, room for the suffix", QString(243, 'n') + ".json", QString(243, 'n') + ".json"},
      {"249 bytes", QString(244, 'n') + ".json", QString(244, 'n') + ".jso"},
      {"255 bytes", QString(250, 'n') + ".json", QString(248, 'n')},
      {"255 bytes ending in two-byte letters", "n" + e.repeated(127), "n" + e.repeated(123)},
      {"254 bytes of two-byte letters", e.repeated(127), e.repeated(124)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(QFile::encodeName(c.name).size(), 255);
    QTemporaryDir dir;
    const QString path = dir.filePath(c.name);
    QString error;
    ASSERT_TRUE(writeFileAtomically(path, "first", &error)) << error.toStdString();
    ASSERT_TRUE(writeFileAtomically(path, "second", &error)) << error.toStdString();
    EXPECT_EQ(contents(path), "second");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{c.name});

    put(dir.filePath(c.leftoverStem + ".Zz09aq"), "[");
    // Only the first character differs from a real leftover, so a match on length or suffix alone
    // would remove this one too.
    put(dir.filePath("o" + c.leftoverStem.mid(1) + ".Zz09aq"), "keep");  // another file's
    EXPECT_EQ(removeInterruptedSaves(path), 1);
    EXPECT_EQ(contents(path), "second");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
  }
}
