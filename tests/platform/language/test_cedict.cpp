/*
 * Loads small dictionary texts from a temporary folder and checks both ways into them: lookup() by
 * Chinese headword and entriesGlossing() by English gloss. Both hand out pointers to entries the
 * dictionary owns, so a dictionary must outlive what it returned. The last two tests use the
 * process-wide copy from shared() and are skipped where its data is not installed.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestEnv.h"

#include "platform/language/Cedict.h"

using namespace gm;

namespace {

// The file is closed, and so flushed, when f goes out of scope, which is why the path can be
// loaded at once. A second call with the same folder overwrites the first text.
QString writeFile(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.path() + "/cedict_ts.u8";
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return path;
}

}  // namespace

TEST(Cedict, ParsesEntriesAndIndexesBothForms) {
  QTemporaryDir dir;
  const QString path = writeFile(dir,
      "# CC-CEDICT\n#! version=1\n"
      "銀行 银行 [yin2 hang2] /bank/CL:家[jia1],個|个[ge4]/\n"
      "書 书 [shu1] /book/letter/to write/\n"
      "訂 订 [ding4] /to book (a ticket)/to subscribe to/\n"
      "this line is damaged\n"
      "殷 殷 [Yin1] /surname Yin/\n");
  auto dict = Cedict::load(path);
  ASSERT_TRUE(dict);
  // Seven lines went in; the two starting with # and the damaged one are passed over without
  // failing the load, which leaves 4.
  EXPECT_EQ(dict->size(), 4);

  const auto bySimplified = dict->lookup(QString::fromUtf8("银行"));
  const auto byTraditional = dict->lookup(QString::fromUtf8("銀行"));
  ASSERT_EQ(bySimplified.size(), 1);
  ASSERT_EQ(byTraditional.size(), 1);
  // These are pointers: both written forms must lead to the same stored entry, not to two equal
  // ones.
  EXPECT_EQ(bySimplified[0], byTraditional[0]);
  EXPECT_EQ(bySimplified[0]->pinyin, "yin2 hang2");
  EXPECT_EQ(bySimplified[0]->glosses.first(), "bank");
  // A headword whose two forms are the same is listed once.
  EXPECT_EQ(dict->lookup(QString::fromUtf8("殷")).size(), 1);
  EXPECT_TRUE(dict->lookup("bank").isEmpty());
}

TEST(Cedict, ReverseIndexMatchesWholeGlosses) {
  QTemporaryDir dir;
  auto dict = Cedict::load(writeFile(dir,
      "書 书 [shu1] /book/letter/to write/\n"
      "訂 订 [ding4] /to book (a ticket)/to subscribe to/\n"
      "書本 书本 [shu1 ben3] /Book/CL:本[ben3]/\n"
      "殷 殷 [Yin1] /surname Yin/\n"));
  ASSERT_TRUE(dict);
  struct Case {
    const char* english;
    QStringList simplified;
  } cases[] = {
      {"book", {QString::fromUtf8("书"), QString::fromUtf8("订"), QString::fromUtf8("书本")}},
      {"BOOK", {QString::fromUtf8("书"), QString::fromUtf8("订"), QString::fromUtf8("书本")}},
      {"write", {QString::fromUtf8("书")}},
      {"subscribe to", {QString::fromUtf8("订")}},
      {"subscribe", {}},   // whole glosses only
      {"yin", {}},         // surnames are not English words
      {"cl:本[ben3]", {}},  // nor are classifiers
  };
  // The lists are compared in order, here the order of the file. "to book (a ticket)" is found
  // under "book", so the leading "to" and the bracketed note are dropped, while "to subscribe to"
  // keeps its last word.
  for (const Case& c : cases) {
    QStringList got;
    for (const CedictEntry* e : dict->entriesGlossing(c.english)) got.append(e->simplified);
    EXPECT_EQ(got, c.simplified) << c.english;
  }
}

TEST(Cedict, UnreadableOrEmptyFileGivesNoDictionary) {
  QTemporaryDir dir;
  EXPECT_FALSE(Cedict::load(dir.path() + "/missing.u8"));
  // A file that opens but holds no entry counts as a failed load, the same as a missing one.
  EXPECT_FALSE(Cedict::load(writeFile(dir, "# only a header\n")));
}

TEST(Cedict, SharedDictionaryHasTheInstalledData) {
  const std::shared_ptr<const Cedict> dict = Cedict::shared();
  if (!dict) GTEST_SKIP() << "CC-CEDICT is not installed (scripts/bootstrap.d/20-cedict.sh)";
  EXPECT_EQ(dict, Cedict::shared());
  EXPECT_GT(dict->size(), 100000);
  bool bank = false;
  for (const CedictEntry* e : dict->lookup(QString::fromUtf8("银行")))
    bank = bank || (e->pinyin == "yin2 hang2" && e->glosses.contains("bank"));
  EXPECT_TRUE(bank);
  bool house = false;
  for (const CedictEntry* e : dict->entriesGlossing("house")) house = house || e->simplified == QString::fromUtf8("房子");
  EXPECT_TRUE(house);
}

TEST(Cedict, SharedDictionaryIsLetGoWhenUnusedButNotUnderItsHolders) {
  Cedict::setSharedResident(false, 100);
  std::shared_ptr<const Cedict> held = Cedict::shared();
  if (!held) GTEST_SKIP() << "CC-CEDICT is not installed (scripts/bootstrap.d/20-cedict.sh)";
  // A weak pointer watches the dictionary without holding it; a shared one would keep it from
  // expiring.
  const std::weak_ptr<const Cedict> first = held;
  test::spinFor(std::chrono::milliseconds(400));
  // Past its release period, but still held: the same dictionary, not a second copy.
  EXPECT_EQ(Cedict::shared(), held);
  held.reset();
  EXPECT_TRUE(test::waitUntil([&] { return first.expired(); }));
  // Loaded again on the next call, with the same entries.
  const std::shared_ptr<const Cedict> again = Cedict::shared();
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->lookup(QString::fromUtf8("银行")).isEmpty());
  // Resident (a learner of Chinese), it stays.
  Cedict::setSharedResident(true, 100);
  const std::weak_ptr<const Cedict> kept = again;
  const Cedict* raw = again.get();
  test::spinFor(std::chrono::milliseconds(400));
  EXPECT_FALSE(kept.expired());
  EXPECT_EQ(Cedict::shared().get(), raw);
  // The setting belongs to the process and outlives this test, so the dictionary is left
  // releasable for whatever runs next.
  Cedict::setSharedResident(false);
}
