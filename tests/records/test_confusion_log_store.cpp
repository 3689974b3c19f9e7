/*
 * Exercises the shared ConfusionLogStore: record adds an entry or updates the first one that
 * matches, and topEntries ranks entries without reordering the log. Each test creates a
 * StoreTestEnv first, because that resets the shared stores and gives them an empty home. Tests
 * that need earlier data write confusion_log.json before they first ask for the store, so that it
 * is loaded from there.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "StoreTestEnv.h"
#include "records/JSONArrayFile.h"

using namespace gm;

namespace {
// Reads the list back from disk, so comparing it with entries() shows that the changes were saved.
// A missing or undecodable file counts as an empty list.
std::vector<ConfusionLogEntry> fileEntries() {
  return loadJSONFile<ConfusionLogEntry>(ConfusionLogStore::shared().fileURL(), "Test").value_or(std::vector<ConfusionLogEntry>{});
}
}  // namespace

TEST(ConfusionLogStore, RepeatedLookupUpdatesTheFirstEntryWithoutRegardToCase) {
  test::StoreTestEnv env;
  test::FixedClock clock(1000);
  auto& log = ConfusionLogStore::shared();
  QSignalSpy changed(&log, &ConfusionLogStore::entriesChanged);

  log.record("House", "maison", QString("Firefox"));
  clock.set(2000);
  log.record("the house", "la maison", std::nullopt);
  clock.set(3000);
  log.record("house", "", std::nullopt);  // a failed translation still counts

  ASSERT_EQ(log.entries().size(), 2u);
  const ConfusionLogEntry& e = log.entries()[0];
  EXPECT_EQ(e.word, "House");
  EXPECT_EQ(e.seenCount, 2);
  // The latest lookup replaces translation and context even when it brings none, so "maison" and
  // "Firefox" are gone.
  EXPECT_EQ(e.translation, "");
  EXPECT_EQ(e.lastSeen, 3000);
  EXPECT_FALSE(e.appContext.has_value());
  EXPECT_EQ(log.entries()[1].word, "the house");
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(fileEntries(), log.entries());
}

// Case is ignored but accents are not: "CAFÉ" raises the count of "café" to 2, while "cafe" keeps
// its own entry.
TEST(ConfusionLogStore, MarksCountAndWholeTextsAreCompared) {
  test::StoreTestEnv env;
  auto& log = ConfusionLogStore::shared();
  log.record("café", "coffee", std::nullopt);
  log.record("cafe", "coffee", std::nullopt);
  log.record("CAFÉ", "coffee", QString("Mail"));
  ASSERT_EQ(log.entries().size(), 2u);
  EXPECT_EQ(log.entries()[0].seenCount, 2);
  EXPECT_EQ(log.entries()[0].appContext, QString("Mail"));
  EXPECT_EQ(log.entries()[1].seenCount, 1);
}

// The second entry goes from the maximum minus one to the maximum and stays there on its next
// lookup. Adding one more would overflow a signed 64-bit number.
TEST(ConfusionLogStore, CountStopsAtTheLargestNumber) {
  test::StoreTestEnv env;
  test::StoreTestEnv::writeDataFile(
      "confusion_log.json",
      R"([{"word":"max","translation":"a","seenCount":9223372036854775807,"lastSeen":1},)"
      R"({"word":"below","translation":"a","seenCount":9223372036854775806,"lastSeen":1}])");
  auto& log = ConfusionLogStore::shared();
  log.record("max", "a", std::nullopt);
  log.record("below", "a", std::nullopt);
  log.record("below", "a", std::nullopt);
  ASSERT_EQ(log.entries().size(), 2u);
  EXPECT_EQ(log.entries()[0].seenCount, std::numeric_limits<qint64>::max());
  EXPECT_EQ(log.entries()[1].seenCount, std::numeric_limits<qint64>::max());
  EXPECT_EQ(fileEntries(), log.entries());
}

// A loaded file may hold words that differ only in case, and they are not merged. "WORD" fits
// both, so the first goes from 3 to 4 and the second keeps 1.
TEST(ConfusionLogStore, LoadedCaseDuplicatesSendEveryMatchToTheFirst) {
  test::StoreTestEnv env;
  test::StoreTestEnv::writeDataFile(
      "confusion_log.json",
      R"([{"word":"Word","translation":"a","seenCount":3,"lastSeen":1},{"word":"word","translation":"b","seenCount":1,"lastSeen":2}])");
  auto& log = ConfusionLogStore::shared();
  ASSERT_EQ(log.entries().size(), 2u);
  log.record("WORD", "c", std::nullopt);
  EXPECT_EQ(log.entries()[0].seenCount, 4);
  EXPECT_EQ(log.entries()[1].seenCount, 1);
}

TEST(ConfusionLogStore, TopEntries) {
  test::StoreTestEnv env;
  auto& log = ConfusionLogStore::shared();
  const std::pair<const char*, int> lookups[] = {{"a", 2}, {"b", 5}, {"c", 2}};
  for (auto [word, times] : lookups) {
    for (int i = 0; i < times; ++i) log.record(word, "t", std::nullopt);
  }
  struct Case {
    int limit;
    std::vector<QString> words;
  };
  // "a" and "c" both have two lookups and keep their log order behind "b". A limit above the
  // number of entries returns them all.
  const Case cases[] = {{0, {}}, {1, {"b"}}, {3, {"b", "a", "c"}}, {10, {"b", "a", "c"}}};
  for (const Case& c : cases) {
    std::vector<QString> words;
    for (const auto& e : log.topEntries(c.limit)) words.push_back(e.word);
    EXPECT_EQ(words, c.words) << "limit " << c.limit;
  }
  EXPECT_EQ(log.entries()[0].word, "a");  // the log itself keeps its order
}
