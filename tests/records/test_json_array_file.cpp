/*
 * Tests how the record lists are loaded from and saved to JSON files, with the emphasis on not
 * losing data. A load yields a list or nothing; a file that cannot be decoded is renamed to a
 * recovery copy and the reason logged. When the rename fails, a JSONArrayFile remembers it, and
 * its saves retry the move before they write anything. Failed saves show up as a log line, which
 * is why most tests hold a LogCapture from before the first call.
 */
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "TestEnv.h"
#include "platform/core/Uuid.h"
#include "platform/core/FileWriter.h"
#include "records/JSONArrayFile.h"

using namespace gm;

namespace {
// A temporary folder for one test or one case, deleted with its files when the object goes out of
// scope.
struct Folder {
  QTemporaryDir dir;
  QString file(const QString& name) const { return dir.path() + "/" + name; }
  // A failed assertion here leaves only this helper, not the calling test.
  void write(const QString& name, const QByteArray& bytes) const {
    QFile f(file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A file that cannot be opened reads as empty, so tests check its existence separately where
  // that matters.
  QByteArray read(const QString& name) const {
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
  }
  QStringList recoveryCopies(const QString& name) const {
    return QDir(dir.path()).entryList({name + ".corrupt-*"}, QDir::Files);
  }
};

// A card that loads although it has no last-shown date, since that field is optional. Without the
// status it would be rejected, as one of the damaged inputs shows.
const QByteArray kCard =
    R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","sourceText":"house","translation":"maison","status":"new","nextNotificationDate":1.0,"dateAdded":2.0})";
}  // namespace

// A missing file gives no value, while "[]" gives a value that is an empty list. Neither is
// damage, so there is no log line and no recovery copy.
TEST(JSONArrayFile, MissingFileAndEmptyArray) {
  Folder f;
  test::LogCapture log;
  EXPECT_FALSE(loadJSONFile<ReviewCard>(f.file("review_deck.json"), "ReviewDeckStore").has_value());
  f.write("review_deck.json", "[]");
  auto list = loadJSONFile<ReviewCard>(f.file("review_deck.json"), "ReviewDeckStore");
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
  EXPECT_TRUE(log.logLines().isEmpty());
  EXPECT_TRUE(f.recoveryCopies("review_deck.json").isEmpty());
}

TEST(JSONArrayFile, DamagedFilesAreMovedAsideWithTheirContent) {
  const QByteArray damaged[] = {
      "",                                     // zero bytes
      R"({"id":"x"})",                        // an object, not an array
      "[" + kCard + R"(,{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","sourceText":"a","translation":"b"}])",  // no status
      "[1,2",                                 // truncated
      "\xff\xfe[]",                           // not UTF-8 text
      QByteArray("[" + kCard + "]\0[" + kCard + "]", 2 * kCard.size() + 5),  // a second document after a NUL
      QByteArray("[]\0", 3),                                                  // even a NUL at the very end
      QByteArray(100000, '[') + QByteArray(100000, ']'),                     // nested far beyond any record
      "[" + QByteArray(16, '[') + QByteArray(16, ']') + "]",                  // one level beyond the limit
  };
  // Each input gets its own folder, so exactly one copy can be expected every time.
  for (const QByteArray& bytes : damaged) {
    Folder f;
    test::LogCapture log;
    f.write("review_deck.json", bytes);
    EXPECT_FALSE(loadJSONFile<ReviewCard>(f.file("review_deck.json"), "ReviewDeckStore").has_value());
    // The original is renamed rather than copied, which leaves its name free for the next save.
    EXPECT_FALSE(QFile::exists(f.file("review_deck.json")));
    const QStringList copies = f.recoveryCopies("review_deck.json");
    ASSERT_EQ(copies.size(), 1) << bytes.toStdString();
    const QString suffix = copies.first().mid(QString("review_deck.json.corrupt-").size());
    // The suffix is a UUID in upper case, which keeps the copies of repeated failures apart.
    EXPECT_TRUE(parseUuid(suffix).has_value());
    EXPECT_EQ(suffix, suffix.toUpper());
    EXPECT_EQ(f.read(copies.first()), bytes);
    ASSERT_EQ(log.logLines().size(), 1);
    EXPECT_TRUE(log.logLines().first().startsWith(
        "[ReviewDeckStore] Could not decode JSON; preserved the original at " + f.file(copies.first()) + ". Error: "))
        << log.logLines().first().toStdString();
  }
}

TEST(JSONArrayFile, LeftoversOfInterruptedSavesGoOnceTheFileHasLoaded) {
  Folder f;
  // Leftovers carry the full file name, a dot and six characters. The other names come close but
  // must survive: a recovery copy, the leftover of a different file, and a backup with a
  // three-letter ending.
  const QStringList leftovers = {"review_deck.json.aKYxvR", "review_deck.json.0Zq9Tb"};
  const QStringList others = {"review_deck.json.corrupt-E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                              "usage_events.json.aKYxvR", "review_deck.json.bak"};
  for (const QString& name : leftovers + others) f.write(name, "[");
  // A damaged file keeps them: they may be all that is left of the data.
  f.write("review_deck.json", "[");
  EXPECT_FALSE(loadJSONFile<ReviewCard>(f.file("review_deck.json"), "ReviewDeckStore").has_value());
  for (const QString& name : leftovers) EXPECT_TRUE(QFile::exists(f.file(name))) << name.toStdString();

  f.write("review_deck.json", "[" + kCard + "]");
  // The file now decodes, so its data is known to be there and the leftovers are no longer needed.
  ASSERT_TRUE(loadJSONFile<ReviewCard>(f.file("review_deck.json"), "ReviewDeckStore").has_value());
  for (const QString& name : leftovers) EXPECT_FALSE(QFile::exists(f.file(name))) << name.toStdString();
  for (const QString& name : others) EXPECT_TRUE(QFile::exists(f.file(name))) << name.toStdString();
}

// The second load must not replace the copy made by the first, even though both files had the same
// name.
TEST(JSONArrayFile, TwoDamagedLoadsGiveTwoCopies) {
  Folder f;
  test::LogCapture log;
  f.write("usage_events.json", "{}");
  loadJSONFile<UsageEvent>(f.file("usage_events.json"), "UsageEventStore");
  f.write("usage_events.json", "nope");
  loadJSONFile<UsageEvent>(f.file("usage_events.json"), "UsageEventStore");
  const QStringList copies = f.recoveryCopies("usage_events.json");
  ASSERT_EQ(copies.size(), 2);
  EXPECT_NE(copies[0], copies[1]);
}

TEST(JSONArrayFile, SaveWritesTheListCompactlyInOrder) {
  Folder f;
  std::vector<UsageEvent> events{{UsageEventType::Lookup, 1.5}, {UsageEventType::Review, -2.0}};
  saveJSONFile(events, f.file("usage_events.json"), "UsageEventStore");
  // Whole numbers keep their decimal part, so -2 is written as -2.0, and there is no white space
  // between items.
  EXPECT_EQ(f.read("usage_events.json"), QByteArray(R"([{"type":"lookup","date":1.5},{"type":"review","date":-2.0}])"));
  auto back = loadJSONFile<UsageEvent>(f.file("usage_events.json"), "UsageEventStore");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, events);
  // Hidden files are listed as well, so a temporary file left behind by the save would show up
  // here.
  EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"usage_events.json"});
}

TEST(JSONArrayFile, UnwritableFolderLogsThePersistLine) {
  // A missing parent folder: unwritable for every user, root included.
  Folder f;
  test::LogCapture log;
  const QString path = f.dir.path() + "/missing/sub/usage_events.json";
  // The save does not create the missing folders; it logs the failure and carries on without a
  // file.
  saveJSONFile(std::vector<UsageEvent>{{UsageEventType::Lookup, 1}}, path, "UsageEventStore");
  ASSERT_EQ(log.logLines().size(), 1);
  EXPECT_TRUE(log.logLines().first().startsWith("[UsageEventStore] Failed to persist JSON: "));
  EXPECT_FALSE(QFile::exists(path));
}

TEST(JSONArrayFile, OffTheEventLoopSavesLandInOrderAndFailuresAreStillLogged) {
  // Switches the shared writer back even when an assertion ends the test early, since later tests
  // expect a save to be on disk when the call returns.
  struct Background {
    Background() { FileWriter::shared().setBackground(true); }
    ~Background() { FileWriter::shared().setBackground(false); }
  } background;
  Folder f;
  test::LogCapture log;
  const QString path = f.file("usage_events.json");
  // Save number n holds n entries, so the size of the final list tells which save landed last: 20
  // means that none of the earlier ones overtook it.
  for (int n = 1; n <= 20; ++n) {
    std::vector<UsageEvent> events;
    for (int i = 0; i < n; ++i) events.push_back({UsageEventType::Lookup, double(i)});
    saveJSONFile(events, path, "UsageEventStore");
  }
  saveJSONFile(std::vector<UsageEvent>{{UsageEventType::Lookup, 1}}, f.dir.path() + "/missing/usage_events.json",
               "UsageEventStore");
  // Waits until the queued writes are done. Without it the load below could see an earlier list,
  // and the failure might not have been logged yet.
  FileWriter::shared().drain();
  // The last save is what the file holds.
  const auto back = loadJSONFile<UsageEvent>(path, "UsageEventStore");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->size(), 20u);
  ASSERT_EQ(log.logLines().size(), 1);
  EXPECT_TRUE(log.logLines().first().startsWith("[UsageEventStore] Failed to persist JSON: "));
}

// JSON has no way to write infinity or NaN, so the whole save is refused instead of dropping or
// changing the one date.
TEST(JSONArrayFile, DateThatIsNotFiniteFailsTheSave) {
  for (const double date : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()}) {
    Folder f;
    test::LogCapture log;
    f.write("review_deck.json", "[" + kCard + "]");
    auto cards = loadJSONFile<ReviewCard>(f.file("review_deck.json"), "ReviewDeckStore");
    ASSERT_TRUE(cards.has_value());
    // Only this date changes after the load, so the refusal can have no other cause.
    cards->front().nextNotificationDate = date;
    saveJSONFile(*cards, f.file("review_deck.json"), "ReviewDeckStore");
    // The file keeps what it had rather than a date the list does not hold.
    EXPECT_EQ(f.read("review_deck.json"), "[" + kCard + "]") << date;
    ASSERT_EQ(log.logLines().size(), 1) << date;
    EXPECT_TRUE(log.logLines().first().startsWith("[ReviewDeckStore] Failed to persist JSON: ")) << date;
  }
}

TEST(JSONArrayFile, DamagedFileThatCannotBeMovedIsNeverOverwritten) {
  Folder f;
  test::LogCapture log;
  // A name so long that adding the recovery suffix exceeds the file-name limit:
  // the move fails for every user, root included.
  const QString name = QString(230, 'd') + ".json";
  // The name has 230 + 5 = 235 characters, which is still allowed. The recovery suffix adds
  // ".corrupt-" and a UUID, 9 + 36 more, and the resulting 280 exceed the usual limit of 255.
  f.write(name, "garbage");
  // One object is used for the load and the saves, because it carries the knowledge that a damaged
  // file is still in place.
  JSONArrayFile file(f.file(name), "ReviewDeckStore");
  EXPECT_FALSE(file.load<ReviewCard>().has_value());
  EXPECT_TRUE(file.damagedFileInPlace());
  ASSERT_EQ(log.logLines().size(), 1);
  EXPECT_TRUE(log.logLines().last().startsWith(
      "[ReviewDeckStore] Could not decode JSON or create a recovery copy. Decode error: "));
  EXPECT_TRUE(log.logLines().last().contains("; backup error: "));

  // Every save tries the move again and logs only the persist line, with the move's own reason.
  for (int save = 0; save < 2; ++save) {
    log.clear();
    // Even an empty list must not be written now, as it would replace the only copy of the user's
    // data.
    file.save(std::vector<ReviewCard>{});
    EXPECT_EQ(f.read(name), QByteArray("garbage"));
    ASSERT_EQ(log.logLines().size(), 1);
    EXPECT_TRUE(log.logLines().last().startsWith("[ReviewDeckStore] Failed to persist JSON: "));
    EXPECT_TRUE(log.logLines().last().contains("File name too long")) << log.logLines().last().toStdString();
  }

  // Once the damaged file is gone (the user moved it), saving works again.
  QFile::remove(f.file(name));
  file.save(std::vector<UsageEvent>{{UsageEventType::Lookup, 1.0}});
  EXPECT_EQ(f.read(name), QByteArray(R"([{"type":"lookup","date":1.0}])"));
  // The flag is cleared by the save that found the damaged file gone, without another load.
  EXPECT_FALSE(file.damagedFileInPlace());
}

TEST(JSONArrayFile, DamagedFileIsMovedAsideAtTheNextSaveOnceThatWorks) {
  if (geteuid() == 0) GTEST_SKIP() << "renames cannot be refused to root";
  Folder f;
  test::LogCapture log;
  f.write("review_deck.json", "garbage");
  JSONArrayFile file(f.file("review_deck.json"), "ReviewDeckStore");
  // Without write permission on the folder the file can still be read but not renamed, so the load
  // finds the damage and cannot move it.
  ASSERT_EQ(chmod(f.dir.path().toUtf8().constData(), 0500), 0);
  EXPECT_FALSE(file.load<ReviewCard>().has_value());
  file.save(std::vector<ReviewCard>{});
  EXPECT_EQ(f.read("review_deck.json"), QByteArray("garbage"));
  // Makes the rename possible again, and also lets the temporary folder be deleted at the end.
  chmod(f.dir.path().toUtf8().constData(), 0700);
  // This save does two things in order: it moves the garbage to a recovery copy and then writes
  // the empty list under the old name.
  file.save(std::vector<ReviewCard>{});
  EXPECT_EQ(f.read("review_deck.json"), QByteArray("[]"));
  ASSERT_EQ(f.recoveryCopies("review_deck.json").size(), 1);
  EXPECT_EQ(f.read(f.recoveryCopies("review_deck.json").first()), QByteArray("garbage"));
}

// Damages valid files at random, 200 rounds for each of the three record types. The results are
// not checked, since some edits leave a valid file; the test passes if each load returns.
TEST(JSONArrayFile, RandomBytesNeverCrashTheLoader) {
  QTemporaryDir dir;
  test::LogCapture log;
  auto* rng = QRandomGenerator::global();
  // The order matches the switch at the end of the loop, so each seed is loaded as its own record
  // type and the edits get past the first checks.
  const QByteArray seeds[] = {"[" + kCard + "]", R"([{"word":"a","translation":"b","seenCount":1,"lastSeen":0}])",
                              R"([{"type":"lookup","date":0}])"};
  for (int i = 0; i < 600; ++i) {
    QByteArray bytes = seeds[i % 3];
    // bounded(6) gives 0 to 5, so between one and six edits are made.
    const int edits = 1 + static_cast<int>(rng->bounded(6));
    for (int k = 0; k < edits && !bytes.isEmpty(); ++k) {
      const int pos = static_cast<int>(rng->bounded(bytes.size()));
      // Overwrites, removes or inserts one byte, so both the content and the length of the file
      // can change.
      switch (rng->bounded(3)) {
        case 0: bytes[pos] = static_cast<char>(rng->bounded(256)); break;
        case 1: bytes.remove(pos, 1); break;
        default: bytes.insert(pos, static_cast<char>(rng->bounded(256))); break;
      }
    }
    const QString path = dir.path() + QString("/f%1.json").arg(i);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closed first so that the loader sees all the bytes.
    f.close();
    switch (i % 3) {
      case 0: loadJSONFile<ReviewCard>(path, "ReviewDeckStore"); break;
      case 1: loadJSONFile<ConfusionLogEntry>(path, "ConfusionLogStore"); break;
      default: loadJSONFile<UsageEvent>(path, "UsageEventStore"); break;
    }
  }
  SUCCEED();
}
