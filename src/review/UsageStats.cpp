/*
 * Turns raw usage events, review cards and lookup figures into the counts and finished sentences
 * of the statistics cards, without keeping state between calls.
 */
#include "review/UsageStats.h"

#include <QLocale>

namespace gm {

PeriodCounts countEvents(const std::vector<UsageEvent>& events, UsageEventType type, const Calendar& calendar,
                         Date now) {
  const Date today = calendar.startOfDay(now);
  // Where the calendar gives no start of week or month, the count falls back to today's events.
  const Date week = calendar.startOfWeek(now).value_or(today);
  const Date month = calendar.startOfMonth(now).value_or(today);
  PeriodCounts c;
  for (const UsageEvent& e : events) {
    if (e.type != type) continue;
    ++c.allTime;
    // Each bound is tested on its own, because a week can begin before the current month does and
    // the periods then do not nest.
    if (e.date >= today) ++c.today;
    if (e.date >= week) ++c.thisWeek;
    if (e.date >= month) ++c.thisMonth;
  }
  return c;
}

DeckCounts countCards(const std::vector<ReviewCard>& cards) {
  DeckCounts c;
  for (const ReviewCard& card : cards) {
    switch (card.status) {
      case CardStatus::New: ++c.newCards; break;
      case CardStatus::KnowIt: ++c.knowIt; break;
      case CardStatus::ReviewAgain: ++c.reviewAgain; break;
    }
  }
  c.total = qint64(cards.size());
  return c;
}

QString formatCount(qint64 value) { return QLocale().toString(value); }

std::optional<Highlights> highlights(int streak, const std::optional<ConfusionLogEntry>& mostLookedUp) {
  if (streak < 2 && !mostLookedUp) return std::nullopt;
  Highlights h;
  if (streak >= 2) h.streak = formatCount(streak) + QStringLiteral("-day lookup streak");
  if (mostLookedUp && mostLookedUp->seenCount > 1)
    h.mostLookedUp = QStringLiteral("Most looked up: \"") + mostLookedUp->word + QStringLiteral("\" (") +
                     formatCount(mostLookedUp->seenCount) + QStringLiteral("×)");
  return h;
}

QString milestoneCaption(qint64 successfulLookups, std::optional<qint64> nextMilestone) {
  if (!nextMilestone) return QStringLiteral("Every lookup is part of the practice.");
  // With 87 successful lookups and the next milestone at 100 this reads "13 until your next
  // milestone"; the caller supplies a milestone above the count.
  return formatCount(*nextMilestone - successfulLookups) + QStringLiteral(" until your next milestone");
}

}  // namespace gm
