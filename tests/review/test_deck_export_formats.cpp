// The two export formats, byte for byte, and the Anki text read back the way
// Anki's importer reads it.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <time.h>

#include "TestEnv.h"
#include "review/ReviewDeckView.h"

using namespace gm;

namespace {

// The default date serves the Anki tests, whose expected text holds no date. The CSV tests pass
// their own.
ReviewCard card(const QString& source, const QString& translation, CardStatus status = CardStatus::New,
                Date added = 7.0e8) {
  ReviewCard c;
  c.sourceText = source;
  c.translation = translation;
  c.status = status;
  c.dateAdded = added;
  return c;
}

// Sets TZ for the process while it lives.
class ScopedTimeZone {
 public:
  // An unset TZ and an empty one both read back as an empty byte array, so had_ keeps them apart
  // for the destructor. Both are read before the body changes the variable. tzset makes the C
  // library take up the new value.
  explicit ScopedTimeZone(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) qputenv("TZ", old_); else qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray old_;
  bool had_;
};

// Parsing text without an offset gives local time. setTimeZone then keeps the clock reading and
// changes the moment it stands for, so "2025-03-08T07:30:00" with "Asia/Tokyo" becomes 22:30 UTC
// on 7 March.
Date at(const char* isoLocal, const char* zone) {
  QDateTime dt = QDateTime::fromString(QString::fromLatin1(isoLocal), Qt::ISODate);
  dt.setTimeZone(QTimeZone(zone));
  return dateFromQDateTime(dt);
}

}  // namespace

TEST(DeckExportFormats, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
  // A comma, a double quote, a line feed or a carriage return brings on the quotes; a tab, a
  // semicolon, a single quote or a leading "=" does not. Quotes inside are doubled, so a field of
  // one quote is written as four: the outer pair around the doubled one.
  const struct {
    QString field;
    QString written;
  } cases[] = {
      {"house", "house"},
      {"", ""},
      {"a house, a home", "\"a house, a home\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"tab\tinside", "tab\tinside"},
      {"semi;colon 'single'", "semi;colon 'single'"},
      {"=SUM(A1)", "=SUM(A1)"},  // formats are byte for byte: no spreadsheet guarding
      {QString::fromUtf8("« maison »"), QString::fromUtf8("« maison »")},
  };
  for (const auto& c : cases) EXPECT_EQ(ReviewDeckView::csvEscaped(c.field), c.written) << c.field.toStdString();
}

TEST(DeckExportFormats, CsvFileBytes) {
  // 2025-03-07T12:00:00Z.
  const Date march7 = at("2025-03-07T12:00:00", "UTC");
  // The text starts with a byte order mark, three bytes in UTF-8, and has no newline after the
  // last row. In the literal, \xBF ends where it does because "W" is not a hex digit; a header
  // starting with a letter from A to F would be swallowed by the escape.
  EXPECT_EQ(ReviewDeckView::csvText({card("house", "maison", CardStatus::New, march7)}).toUtf8(),
            QByteArray("\xEF\xBB\xBFWord,Translation,Status,DateAdded\nhouse,maison,New,2025-03-07"));
  EXPECT_EQ(ReviewDeckView::csvText({}).toUtf8(), QByteArray("\xEF\xBB\xBFWord,Translation,Status,DateAdded"));

  // Rows keep the order of the cards, not of the dates: the 7th, the 8th, then the 6th. A status
  // is written as words with a space, "Know It" for KnowIt. Line breaks inside fields stay as they
  // are, so these three rows take up five lines.
  const QByteArray three = ReviewDeckView::csvText({card("a, b", "say \"x\"", CardStatus::KnowIt, march7),
                                                    card("The house\nis red.", "La maison\nest rouge.",
                                                         CardStatus::ReviewAgain, march7 + 86400),
                                                    card("x", "y", CardStatus::New, march7 - 86400)})
                               .toUtf8();
  EXPECT_EQ(three, QByteArray("\xEF\xBB\xBFWord,Translation,Status,DateAdded\n"
                              "\"a, b\",\"say \"\"x\"\"\",Know It,2025-03-07\n"
                              "\"The house\nis red.\",\"La maison\nest rouge.\",Review Again,2025-03-08\n"
                              "x,y,New,2025-03-06"));
  // Rows are parted by a bare line feed. None of the three cards holds a carriage return, so one
  // found here would come from the writer.
  EXPECT_FALSE(three.contains('\r'));
}

TEST(DeckExportFormats, CsvDateIsTheUtcDayWhateverTheTimeZone) {
  // Tokyo is nine hours ahead, so 07:30 on the 8th is 22:30 UTC on the 7th. Los Angeles is eight
  // hours behind on this date, so 20:00 on the 7th is 04:00 UTC on the 8th. A writer using the
  // local day would get both wrong.
  const struct {
    const char* zone;
    const char* localTime;
    const char* csvDate;
  } cases[] = {
      // Early morning east of UTC is still the day before in UTC.
      {"Asia/Tokyo", "2025-03-08T07:30:00", "2025-03-07"},
      // Late evening west of UTC is already the next day in UTC.
      {"America/Los_Angeles", "2025-03-07T20:00:00", "2025-03-08"},
      {"UTC", "2025-03-07T23:59:59", "2025-03-07"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so TZ is put back before the next case sets its own.
    ScopedTimeZone tz(c.zone);
    const QString text = ReviewDeckView::csvText({card("w", "t", CardStatus::New, at(c.localTime, c.zone))});
    // The date can be matched at the end because no newline follows the last row.
    EXPECT_TRUE(text.endsWith(QString(",New,") + c.csvDate)) << c.zone << ": " << text.toStdString();
  }
}

TEST(DeckExportFormats, AnkiTextOfOrdinaryCardsIsPlainTabsAndLines) {
  // There is no header row and no closing newline. Commas and apostrophes need no quotes here,
  // since the tab is what parts the fields.
  EXPECT_EQ(ReviewDeckView::ankiText({card("house", "maison")}).toUtf8(), QByteArray("house\tmaison"));
  EXPECT_EQ(ReviewDeckView::ankiText({card("house", "maison"), card("a, b", "it's")}).toUtf8(),
            QByteArray("house\tmaison\na, b\tit's"));
  EXPECT_EQ(ReviewDeckView::ankiText({}), QString());
  EXPECT_FALSE(ReviewDeckView::ankiText({card("x", "y")}).startsWith(QChar(0xFEFF)));
}

TEST(DeckExportFormats, AnkiFrontsThatAnkiWouldSkipAreQuoted) {
  // Quotes move the "#" or "tags:" off the start of the line, and a CSV reader takes them away
  // again, so the card's text is unchanged. A back never starts a line, so "#ApprendsLeFrançais"
  // and "tags: back" stay bare, and so does a front whose "#" follows a space.
  const struct {
    std::vector<ReviewCard> cards;
    QByteArray written;
  } cases[] = {
      // A line that begins with "#" is a comment (or a header such as "#separator:").
      {{card("house", "maison"), card("#LearnFrench every day", "#ApprendsLeFrançais")},
       QByteArray("house\tmaison\n\"#LearnFrench every day\"\t#ApprendsLeFrançais")},
      {{card("#separator:Comma", "x")}, "\"#separator:Comma\"\tx"},
      // Only the first line can be the tags line.
      {{card("tags: and labels", "y"), card("tags: again", "z")}, "\"tags: and labels\"\ty\ntags: again\tz"},
      {{card(" #indented", "tags: back")}, " #indented\ttags: back"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReviewDeckView::ankiText(c.cards).toUtf8(), c.written) << c.written.data();
}

TEST(DeckExportFormats, AnkiTextReadsBackAsOneNoteOfTwoFieldsPerCard) {
  // Each awkward card holds something that could split, drop or alter a note: tabs, line breaks,
  // quotes, outer spaces or a special start. The "tags:" card must stay first, as that prefix
  // matters on the first line alone.
  const std::vector<ReviewCard> cards{
      card("tags: and labels", "\u00e9tiquettes"),
      card("house", "maison"),
      card("The house is red.\nIt is big.", "La maison est rouge.\nElle est grande."),
      card("tab\there", "tabulation\tici"),
      card("say \"hi\"", "dis \u00ab salut \u00bb"),
      card("crlf\r\nline", "\"quoted\""),
      card("a, b; c", "  spaced  "),
      card("#LearnFrench every day", "#1"),
      card("#separator:Comma", "#html:true"),
      card("#", "dièse"),
      card(QString::fromUtf8("你好"), QString::fromUtf8("hello \xF0\x9F\x91\x8B")),
  };
  QTemporaryDir dir;
  const QString path = dir.filePath("anki.txt");
  {
    // The enclosing block closes the file, which flushes it, before Python opens it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ReviewDeckView::ankiText(cards).toUtf8());
  }
  // Read as Anki's text importer reads it: quoted fields as a CSV reader in tab-delimited
  // mode does, a note that begins with "#" skipped as a comment or header, and a first
  // line that begins with "tags:" taken as the tags to add.
  QProcess python;
  // done counts finished rows, and fed is that count when a line was last handed to the reader. If
  // they are equal, the reader is still inside a quoted field and the line passes unfiltered. For
  // the third card, the first line is fed at count 2 and the second is asked for at 2, so it is a
  // continuation. newline='' keeps the "\r\n" inside a field intact.
  python.start("/usr/bin/python3",
               {"-c",
                "import csv, json, sys\n"
                "done = [0]\n"
                "def lines(f):\n"
                "    fed = None\n"
                "    for line in f:\n"
                "        if fed is None or done[0] > fed:\n"
                "            if line.startswith('#'): continue\n"
                "            if fed is None and line.startswith('tags:'): continue\n"
                "        fed = done[0]\n"
                "        yield line\n"
                "rows = []\n"
                "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                "    for row in csv.reader(lines(f), delimiter='\\t'):\n"
                "        rows.append(row)\n"
                "        done[0] += 1\n"
                "print(json.dumps(rows))\n",
                path});
  ASSERT_TRUE(python.waitForFinished(20000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  // json.dumps escapes everything outside ASCII, so the output does not depend on Python's output
  // encoding. Output that is not valid JSON gives an empty array and fails the size check.
  const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
  ASSERT_EQ(rows.size(), qsizetype(cards.size()));
  for (size_t i = 0; i < cards.size(); ++i) {
    const QJsonArray row = rows[qsizetype(i)].toArray();
    // A tab that escaped its quotes would show up here as a third field. The check stops the test
    // before the fields are indexed.
    ASSERT_EQ(row.size(), 2) << i;
    EXPECT_EQ(row[0].toString(), cards[i].sourceText) << i;
    EXPECT_EQ(row[1].toString(), cards[i].translation) << i;
  }
}

TEST(DeckExportFormats, ButtonLabels) {
  using F = ReviewDeckView::ExportFormat;
  // One card takes the singular. The ending is the single ellipsis character, not three dots.
  EXPECT_EQ(ReviewDeckView::exportButtonLabel(1, F::csv), QString::fromUtf8("Export 1 card as CSV…"));
  EXPECT_EQ(ReviewDeckView::exportButtonLabel(1, F::anki), QString::fromUtf8("Export 1 card as Anki text…"));
  EXPECT_EQ(ReviewDeckView::exportButtonLabel(12, F::anki), QString::fromUtf8("Export 12 cards as Anki text…"));
  EXPECT_EQ(ReviewDeckView::exportButtonLabel(12, F::csv), QString::fromUtf8("Export 12 cards as CSV…"));
}
