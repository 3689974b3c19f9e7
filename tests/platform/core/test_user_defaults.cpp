/*
 * Exercises UserDefaults against real JSON files and checks both what the getters return and what
 * ends up on disk. Tests that use the shared standard() instance create a ScopedHome first, so
 * that its path lies under that test's own config directory. Several tests write the file by hand
 * before the instance is first used, because its content is taken from there. Damaged files get
 * two tests: one where the file can be moved aside and one where it cannot. Log lines are captured
 * where the wording or the number of reports matters.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestEnv.h"
#include "platform/core/UserDefaults.h"

using namespace gm;

namespace {
// Gives JSON null when the file cannot be opened, so a missing file fails the comparisons.
// Malformed content makes parse throw, which fails the test as well.
nlohmann::json readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray b = f.readAll();
  return nlohmann::json::parse(b.constBegin(), b.constEnd());
}
}  // namespace

TEST(UserDefaults, StoresUnderXdgConfigHomeAndKeepsJsonTypes) {
  test::ScopedHome home;
  auto& d = UserDefaults::standard();
  EXPECT_EQ(d.filePath(), home.configHome() + "/Glossmere/Glossmere.json");
  d.setBool("translationHelperEnabled", false);
  d.setInteger("customHotkeyKeyCode", 49);
  d.setDouble("wordOverlayDurationSeconds", 5.0);
  d.setString("targetLanguage", "zh-Hans");
  d.setIntegerList("shownLookupMilestones", {1, 10, 25});

  const auto j = readFile(d.filePath());
  ASSERT_TRUE(j.is_object());
  EXPECT_TRUE(j["translationHelperEnabled"].is_boolean());
  EXPECT_TRUE(j["customHotkeyKeyCode"].is_number_integer());
  // 5.0 must be saved as a float, not shortened to 5, or the type would be lost on the next load.
  EXPECT_TRUE(j["wordOverlayDurationSeconds"].is_number_float());
  EXPECT_EQ(j["targetLanguage"], "zh-Hans");
  EXPECT_EQ(j["shownLookupMilestones"], nlohmann::json::array({1, 10, 25}));

  // A second instance reads the same types back.
  UserDefaults::resetStandard();
  auto& again = UserDefaults::standard();
  EXPECT_EQ(again.storedObject("translationHelperEnabled").typeId(), QMetaType::Bool);
  EXPECT_FALSE(again.boolForKey("translationHelperEnabled"));
  EXPECT_EQ(again.integerForKey("customHotkeyKeyCode"), 49);
  EXPECT_EQ(again.storedObject("wordOverlayDurationSeconds").typeId(), QMetaType::Double);
  // The stored 5.0 is a whole number but still a double, and the integer getter goes by the stored
  // type, not by the value.
  EXPECT_EQ(again.integerForKey("wordOverlayDurationSeconds"), std::nullopt);
  EXPECT_EQ(again.stringForKey("targetLanguage"), QString("zh-Hans"));
  EXPECT_EQ(again.integerListForKey("shownLookupMilestones"), (QList<qint64>{1, 10, 25}));
}

TEST(UserDefaults, AbsentValuesAndRegisteredDefaults) {
  test::ScopedHome home;
  auto& d = UserDefaults::standard();
  // An absent key reads as false or 0.0 through the bool and double getters, which therefore
  // cannot tell it from a stored value. The string and integer getters return nullopt instead.
  EXPECT_FALSE(d.boolForKey("axWordLookupEnabled"));
  EXPECT_EQ(d.doubleForKey("notificationIntervalHours"), 0.0);
  EXPECT_EQ(d.stringForKey("targetLanguage"), std::nullopt);
  EXPECT_EQ(d.integerForKey("customHotkeyKeyCode"), std::nullopt);
  EXPECT_FALSE(d.object("x").isValid());

  d.registerDefaults({{"axWordLookupEnabled", true}, {"ocrFallbackEnabled", true}});
  EXPECT_TRUE(d.boolForKey("axWordLookupEnabled"));
  EXPECT_TRUE(d.object("axWordLookupEnabled").isValid());
  // object() falls back to the registered defaults, while storedObject() sees only what was set or
  // loaded. That difference tells a user's choice from a default.
  EXPECT_FALSE(d.storedObject("axWordLookupEnabled").isValid());
  // Registered defaults are never written.
  EXPECT_FALSE(QFile::exists(d.filePath()));

  d.setBool("axWordLookupEnabled", false);
  EXPECT_FALSE(d.boolForKey("axWordLookupEnabled"));
  // Removing the stored false uncovers the registered true again; it does not leave the key unset.
  d.removeObject("axWordLookupEnabled");
  EXPECT_TRUE(d.boolForKey("axWordLookupEnabled"));
}

TEST(UserDefaults, TypedReadsOfOddValues) {
  test::ScopedHome home;
  QDir().mkpath(home.configHome() + "/Glossmere");
  QFile f(home.configHome() + "/Glossmere/Glossmere.json");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"({"a": 5.5, "b": "5", "c": true, "d": 3, "e": [1, 2.5], "f": "yes", "g": 0, "h": null})");
  f.close();
  auto& d = UserDefaults::standard();
  // The integer getter converts nothing: 5.5, the string "5" and true are each refused.
  EXPECT_EQ(d.integerForKey("a"), std::nullopt);
  EXPECT_EQ(d.integerForKey("b"), std::nullopt);
  EXPECT_EQ(d.integerForKey("c"), std::nullopt);
  EXPECT_EQ(d.integerForKey("d"), 3);
  // One element that is no integer, here 2.5, rejects the whole list; the 1 is not returned on its
  // own.
  EXPECT_EQ(d.integerListForKey("e"), std::nullopt);
  EXPECT_EQ(d.doubleForKey("a"), 5.5);
  // Widening is allowed in this direction: the integer 3 reads as the double 3.0.
  EXPECT_EQ(d.doubleForKey("d"), 3.0);
  EXPECT_TRUE(d.boolForKey("f"));
  EXPECT_FALSE(d.boolForKey("g"));
  EXPECT_TRUE(d.boolForKey("d"));
  EXPECT_EQ(d.stringForKey("d"), std::nullopt);
  // A JSON null in the file counts as no stored value.
  EXPECT_FALSE(d.storedObject("h").isValid());
}

TEST(UserDefaults, AStoredValueThatIsNoStringIsLoggedOnceUntilItChanges) {
  test::ScopedHome home;
  test::LogCapture log;
  auto& d = UserDefaults::standard();
  // The 7 is reported at the first read and not at the second. Storing the list changes the value,
  // so the next read reports again, which makes two lines. The valid string and the absent key add
  // none.
  d.setInteger("targetLanguage", 7);
  EXPECT_EQ(d.stringForKey("targetLanguage"), std::nullopt);
  EXPECT_EQ(d.stringForKey("targetLanguage"), std::nullopt);
  d.setIntegerList("targetLanguage", {1});
  EXPECT_EQ(d.stringForKey("targetLanguage"), std::nullopt);
  d.setString("targetLanguage", "fr");
  EXPECT_EQ(d.stringForKey("targetLanguage"), QString("fr"));
  EXPECT_EQ(d.stringForKey("absent"), std::nullopt);
  const QString line = "[UserDefaults] The stored targetLanguage is not a string; it is treated as not set";
  EXPECT_EQ(log.logLines(), (QStringList{line, line}));
}

TEST(UserDefaults, ChangedAfterEveryWriteAndRemoval) {
  test::ScopedHome home;
  auto& d = UserDefaults::standard();
  QSignalSpy spy(&d, &UserDefaults::changed);
  d.setBool("k", true);
  // Storing an equal value still emits changed(), so the two sets and the removal give three
  // signals.
  d.setBool("k", true);
  d.removeObject("k");
  EXPECT_EQ(spy.count(), 3);
}

TEST(UserDefaults, UnreadableFileIsKeptAside) {
  const QByteArray deep = "{\"a\":" + QByteArray(45000, '[') + QByteArray(45000, ']') + "}";
  // The row with the NUL passes its length, 7 + 1 + 7 = 15, because a QByteArray built from a
  // plain C string would end at the NUL.
  const QByteArray damaged[] = {
      "{not json",
      "[1, 2]",                                             // not an object
      QByteArray("{\"a\":1}\0{\"b\":2}", 15),              // a NUL, then more
      deep,                                                 // nested far beyond any preference
  };
  for (const QByteArray& bytes : damaged) {
    SCOPED_TRACE(bytes.left(20).toStdString());
    test::ScopedHome home;
    test::LogCapture log;
    QDir().mkpath(home.configHome() + "/Glossmere");
    const QString path = home.configHome() + "/Glossmere/Glossmere.json";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    auto& d = UserDefaults::standard();
    EXPECT_FALSE(d.boolForKey("x"));
    // Nothing is salvaged from a damaged file, not even the readable "a":1 in front of the NUL.
    EXPECT_FALSE(d.storedObject("a").isValid());
    d.setBool("x", true);
    const auto aside = QDir(home.configHome() + "/Glossmere").entryList({"Glossmere.json.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(home.configHome() + "/Glossmere/" + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The file set aside must match the damaged one byte for byte, so that its content can still
    // be recovered by hand.
    EXPECT_EQ(kept.readAll(), bytes);
    ASSERT_EQ(log.logLines().size(), 1);
    EXPECT_TRUE(log.logLines().first().startsWith("[UserDefaults] Could not read " + path + "; preserved it at "))
        << log.logLines().first().toStdString();
    EXPECT_EQ(readFile(path), nlohmann::json({{"x", true}}));
  }
}

// The name has 235 + 5 = 240 bytes, which a file system with the usual 255-byte limit accepts.
// Adding ".corrupt-" makes 249, so a suffix with more than six further characters no longer fits.
TEST(UserDefaults, UnreadableFileThatCannotBeMovedIsNeverOverwritten) {
  QTemporaryDir dir;
  test::LogCapture log;
  // Too long a name for the recovery suffix: the move fails even for root.
  const QString path = dir.filePath(QString(235, 'd') + ".json");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{garbage");
  f.close();
  UserDefaults d(path);
  d.setBool("x", true);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("{garbage"));
  f.close();
  // The first line comes from loading, the second from the save that setBool attempted and that
  // was refused to protect the file.
  ASSERT_EQ(log.logLines().size(), 2);
  EXPECT_TRUE(log.logLines()[0].startsWith("[UserDefaults] Could not read " + path + " and could not move it aside"));
  EXPECT_TRUE(log.logLines()[1].startsWith("[UserDefaults] Could not write " + path));

  // Once the user has taken it away, the preferences are written again.
  QFile::remove(path);
  // The refused save did not discard x: it stayed in memory, so this save writes both keys.
  d.setBool("y", true);
  EXPECT_EQ(readFile(path), nlohmann::json({{"x", true}, {"y", true}}));
}

TEST(UserDefaults, WritesCompactlyAndKeepsNestedValues) {
  test::ScopedHome home;
  QDir().mkpath(home.configHome() + "/Glossmere");
  const QString path = home.configHome() + "/Glossmere/Glossmere.json";
  // Twelve arrays inside the root object make 13 levels, which must survive loading and saving
  // unchanged.
  const QByteArray nested = QByteArray(12, '[') + "1" + QByteArray(12, ']');
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{\n  \"nested\": " + nested + ",\n  \"n\": 1\n}\n");
  f.close();
  // A leftover of an interrupted save goes once the file has been read.
  QFile leftover(path + ".aKYxvR");
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();

  UserDefaults::standard().setBool("x", true);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Saving writes the keys in sorted order, whatever their order in the file was, without spaces
  // and with one closing newline.
  EXPECT_EQ(f.readAll(), "{\"n\":1,\"nested\":" + nested + ",\"x\":true}\n");
  EXPECT_FALSE(leftover.exists());
}
