/*
 * Checks the numbers and phrases behind the usage statistics: event counts per period, deck counts
 * per status, grouped digits, highlight lines and the milestone caption. The current time and the
 * calendar are passed in as arguments, so the period cases do not depend on the machine's clock or
 * zone. The phrases take their digit grouping from Qt's default locale, which the tests replace
 * for a limited scope.
 */
#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "review/UsageStats.h"

using namespace gm;

namespace {

// Dates and calendars must share one zone, because the start of a day depends on it: midnight on
// 16 December in Berlin is 23:00 UTC on the 15th.
const char* kZone = "Europe/Berlin";

Date at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return dateFromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(kZone)));
}

UsageEvent lookup(Date d) { return {UsageEventType::Lookup, d}; }
UsageEvent review(Date d) { return {UsageEventType::Review, d}; }

// Swaps the process-wide default locale and puts it back on scope exit. `saved_` is initialised
// before the constructor body runs, so it holds the old default. The object needs a name; a
// temporary would restore the locale at once.
class ScopedLocale {
 public:
  explicit ScopedLocale(const QLocale& l) : saved_(QLocale()) { QLocale::setDefault(l); }
  ~ScopedLocale() { QLocale::setDefault(saved_); }

 private:
  QLocale saved_;
};

}  // namespace

TEST(UsageStats, PeriodBoundaries) {
  // The first argument is the first day of the week, counted from Sunday as 1, so 2 means Monday.
  const Calendar monday(2, 4, kZone), sunday(1, 1, kZone);
  const Date wednesdayNoon = at(2026, 12, 16, 12);
  struct Case {
    const char* what;
    std::vector<UsageEvent> events;
    Calendar calendar;
    Date now;
    // In the order today, this week, this month, all time.
    PeriodCounts expected;
  };
  // Each period has an inclusive start and no end, which is why a future event counts in all four.
  // The week can exceed the month: 1 December 2026 is a Tuesday, so the lookup on Monday 30
  // November is in this week but not in this month, giving {2, 3, 2, 3}.
  const Case cases[] = {
      {"nothing", {}, monday, wednesdayNoon, {0, 0, 0, 0}},
      {"exactly the start of today counts for today",
       {lookup(at(2026, 12, 16))}, monday, wednesdayNoon, {1, 1, 1, 1}},
      {"one second earlier is this week, not today",
       {lookup(at(2026, 12, 16) - 1)}, monday, wednesdayNoon, {0, 1, 1, 1}},
      {"a Sunday lookup on that Sunday (Monday-first weeks)",
       {lookup(at(2026, 12, 20, 9))}, monday, at(2026, 12, 20, 18), {1, 1, 1, 1}},
      {"the same lookup on the next Monday is last week",
       {lookup(at(2026, 12, 20, 9))}, monday, at(2026, 12, 21, 8), {0, 0, 1, 1}},
      {"Sunday-first weeks start on that Sunday",
       {lookup(at(2026, 12, 19, 9))}, sunday, at(2026, 12, 20, 18), {0, 0, 1, 1}},
      {"first day of a month: this month equals today",
       {lookup(at(2026, 11, 30, 23, 59, 59)), lookup(at(2026, 12, 1, 8)), lookup(at(2026, 12, 1, 9))}, monday,
       at(2026, 12, 1, 10), {2, 3, 2, 3}},
      {"the future counts too", {lookup(at(2027, 6, 1))}, monday, wednesdayNoon, {1, 1, 1, 1}},
      {"older years count in all time only", {lookup(at(2020, 1, 1))}, monday, wednesdayNoon, {0, 0, 0, 1}},
      {"other types are not counted", {review(at(2026, 12, 16, 9))}, monday, wednesdayNoon, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(countEvents(c.events, UsageEventType::Lookup, c.calendar, c.now), c.expected) << c.what;
  }
  const std::vector<UsageEvent> mixed{lookup(at(2026, 12, 16, 9)), review(at(2026, 12, 16, 10)),
                                      review(at(2026, 12, 1, 10))};
  // The lookup is passed over. The review on the 16th counts in all four periods, the one on the
  // 1st only in the month and all time.
  EXPECT_EQ(countEvents(mixed, UsageEventType::Review, monday, wednesdayNoon), (PeriodCounts{1, 1, 2, 2}));
}

TEST(UsageStats, DeckCountsAddUp) {
  std::vector<ReviewCard> cards(7);
  cards[0].status = cards[1].status = cards[2].status = CardStatus::New;
  cards[3].status = CardStatus::KnowIt;
  cards[4].status = cards[5].status = cards[6].status = CardStatus::ReviewAgain;
  const DeckCounts d = countCards(cards);
  // In the order new, know it, review again, total.
  EXPECT_EQ(d, (DeckCounts{3, 1, 3, 7}));
  EXPECT_EQ(d.total, d.newCards + d.knowIt + d.reviewAgain);
  EXPECT_EQ(countCards({}), (DeckCounts{0, 0, 0, 0}));
}

TEST(UsageStats, CountsAreWrittenTheLocaleWay) {
  const std::tuple<QLocale, qint64, QString> cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), 1000, "1,000"},
      {QLocale(QLocale::English, QLocale::UnitedStates), 25, "25"},
      {QLocale(QLocale::English, QLocale::UnitedStates), 0, "0"},
      {QLocale(QLocale::English, QLocale::UnitedStates), 1234567, "1,234,567"},
      {QLocale(QLocale::German, QLocale::Germany), 5000, "5.000"},
      {QLocale(QLocale::French, QLocale::France), 5000, "5\u202f000"},
  };
  for (const auto& [locale, value, expected] : cases) {
    // Declared inside the loop so that each case restores the default before the next one saves
    // it.
    ScopedLocale scoped(locale);
    EXPECT_EQ(formatCount(value), expected) << locale.name().toStdString();
  }
}

TEST(UsageStats, HighlightsRules) {
  ScopedLocale scoped(QLocale(QLocale::English, QLocale::UnitedStates));
  // The third field is the number of times seen, which the highlight line reports.
  auto entry = [](qint64 seen) { return ConfusionLogEntry{"serendipity", "sérendipité", seen, 0, std::nullopt}; };
  using H = Highlights;
  const std::tuple<int, std::optional<ConfusionLogEntry>, std::optional<H>> cases[] = {
      {0, std::nullopt, std::nullopt},
      {1, std::nullopt, std::nullopt},  // a streak of one is no highlight
      {2, std::nullopt, H{"2-day lookup streak", std::nullopt}},
      {1, entry(1), H{std::nullopt, std::nullopt}},  // the header alone
      {0, entry(3), H{std::nullopt, "Most looked up: \"serendipity\" (3×)"}},
      {1500, entry(2000), H{"1,500-day lookup streak", "Most looked up: \"serendipity\" (2,000×)"}},
  };
  // No result at all means no highlights card, while a result with two empty lines means a card
  // with only its header. A log entry is enough for the card even when seen once, but a streak of
  // 1 is not.
  for (const auto& [streak, top, expected] : cases) EXPECT_EQ(highlights(streak, top), expected) << streak;
}

TEST(UsageStats, MilestoneCaption) {
  ScopedLocale scoped(QLocale(QLocale::English, QLocale::UnitedStates));
  // The number is the next milestone minus the count, so 2500 − 1000 gives "1,500". A null next
  // milestone means none is left, and a fixed sentence takes its place.
  EXPECT_EQ(milestoneCaption(0, 25), "25 until your next milestone");
  EXPECT_EQ(milestoneCaption(24, 25), "1 until your next milestone");
  EXPECT_EQ(milestoneCaption(1000, 2500), "1,500 until your next milestone");
  EXPECT_EQ(milestoneCaption(5000, std::nullopt), "Every lookup is part of the practice.");
}
