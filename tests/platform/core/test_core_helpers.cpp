/*
 * Covers the small helpers other code stands on: Dates as seconds, UUID text, user-perceived
 * length and case-blind comparison, the application's folder and the two output channels. The date
 * tests go beyond ordinary values, since a stored number may be one that no calendar date can
 * hold.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "TestEnv.h"
#include "platform/core/Date.h"
#include "platform/core/Folders.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"
#include "platform/core/Uuid.h"

using namespace gm;

TEST(Dates, CountFromTheStartOf2001) {
  EXPECT_EQ(dateFromQDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0.0);
  EXPECT_EQ(dateFromQDateTime(QDateTime(QDate(2000, 12, 31), QTime(23, 59), Qt::UTC)), -60.0);
  // One day and half a second after the start, which gives 2 January and shows that fractions
  // survive as milliseconds.
  EXPECT_EQ(qDateTimeFromDate(86400.5).toString(Qt::ISODateWithMs), "2001-01-02T00:00:00.500Z");
  const Date now = dateNow();
  // 8.0e8 seconds are about 9259 days, which falls in May 2026, so the machine's clock must be
  // past that.
  EXPECT_GT(now, 8.0e8);  // after 2026
}

TEST(Dates, EveryStoredNumberConvertsAndFarDatesStayInTheirDirection) {
  const QDateTime year3000 = QDateTime(QDate(3000, 1, 1), QTime(0, 0), Qt::UTC);
  const QDateTime year1000 = QDateTime(QDate(1000, 1, 1), QTime(0, 0), Qt::UTC);
  // 9.3e15 seconds are 9.3e18 milliseconds, just beyond the 64-bit limit of about 9.22e18, so a
  // direct conversion would overflow from the first value on. The results are bounded instead, on
  // the side the sign points to.
  for (const Date far : {9.3e15, 1e18, 1.7976931348623157e308, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(far);
    const QDateTime later = qDateTimeFromDate(far);
    const QDateTime earlier = qDateTimeFromDate(-far);
    ASSERT_TRUE(later.isValid());
    ASSERT_TRUE(earlier.isValid());
    EXPECT_GT(later, year3000);
    EXPECT_LT(earlier, year1000);
    // Local days and their neighbours exist, so day arithmetic works on them.
    EXPECT_TRUE(later.toLocalTime().date().addDays(-1).isValid());
    EXPECT_TRUE(earlier.toLocalTime().date().addDays(1).isValid());
  }
  // NaN has no direction to stay in and is taken as 0.
  EXPECT_EQ(qDateTimeFromDate(std::nan("")), qDateTimeFromDate(0));
}

TEST(Uuids, CanonicalUpperCaseAndStrictParsing) {
  const QUuid u = newUuid();
  const QString s = uuidString(u);
  EXPECT_EQ(s.size(), 36);
  EXPECT_EQ(s, s.toUpper());
  EXPECT_EQ(parseUuid(s), u);
  EXPECT_EQ(parseUuid(s.toLower()), u);
  // Parsing accepts either case but just the plain 36-character form: no braces, no surrounding
  // space, and hyphens in their usual places.
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true},
      {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", false},
      {"E621E1F8C36C495A93FC0C247A3E6E5F", false},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5G", false},
      {" E621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},
      {"E621E1F8-C36C-495A93FC-0C247A3E6E5F-", false},
      {"00000000-0000-0000-0000-000000000000", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parseUuid(c.text).has_value(), c.ok) << c.text;
}

TEST(Text, UserPerceivedCharacters) {
  EXPECT_EQ(userPerceivedLength(""), 0);
  EXPECT_EQ(userPerceivedLength("house"), 5);
  EXPECT_EQ(userPerceivedLength(QString::fromUtf8("\U0001F1EB\U0001F1F7")), 1);        // flag: two scalars
  EXPECT_EQ(userPerceivedLength(QString::fromUtf8("e\u0301te\u0301")), 3);             // combining accents
  EXPECT_EQ(userPerceivedLength(QString::fromUtf8("\U0001F468\u200D\U0001F469")), 1);  // ZWJ sequence
  // A line break of two code units counts as one character too, so this length can be smaller than
  // QString::size() even for plain ASCII.
  EXPECT_EQ(userPerceivedLength("\r\n"), 1);
}

TEST(Text, CaseInsensitiveComparisonKeepsMarks) {
  EXPECT_TRUE(caseInsensitiveEquals("House", "hOUSE"));
  EXPECT_TRUE(caseInsensitiveEquals(QString::fromUtf8("Émile"), QString::fromUtf8("émile")));
  EXPECT_FALSE(caseInsensitiveEquals(QString::fromUtf8("resume"), QString::fromUtf8("résumé")));
  // A composed é equals e followed by a combining accent, although a missing accent, as in resume,
  // makes a difference.
  EXPECT_TRUE(caseInsensitiveEquals(QString::fromUtf8("caf\u00e9"), QString::fromUtf8("CAFE\u0301")));
  EXPECT_TRUE(caseInsensitiveEquals(QString::fromUtf8("ДОМ"), QString::fromUtf8("дом")));
  EXPECT_FALSE(caseInsensitiveEquals("a passage", "passage"));
  // By code units "B" (66) would come before "a" (97); ignoring case puts apple first.
  EXPECT_LT(caseInsensitiveCompare("apple", "Banana"), 0);
}

TEST(Folders, AppSupportUnderXdgDataHome) {
  test::ScopedHome home;
  EXPECT_EQ(appSupportDirectory(), home.dataHome() + "/Glossmere");
}

TEST(Log, LinesGoToTheirChannels) {
  test::LogCapture capture;
  logLine("[X] one");
  printLine("[X] two");
  // Comparing the whole list also shows that the line printed to the other channel did not end up
  // here.
  EXPECT_EQ(capture.logLines(), QStringList{"[X] one"});
  EXPECT_EQ(capture.outputLines(), QStringList{"[X] two"});
}
