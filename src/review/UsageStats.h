#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "platform/calendar/Calendar.h"
#include "records/Records.h"

namespace gm {

// Events of one type since the start of today, of this week, of this month, and in all.
struct PeriodCounts {
  qint64 today = 0;
  qint64 thisWeek = 0;
  qint64 thisMonth = 0;
  qint64 allTime = 0;
  bool operator==(const PeriodCounts&) const = default;
};

// Boundaries from `now` in `calendar`; an event dated after now counts too.
PeriodCounts countEvents(const std::vector<UsageEvent>& events, UsageEventType type, const Calendar& calendar,
                         Date now);

struct DeckCounts {
  qint64 newCards = 0;
  qint64 knowIt = 0;
  qint64 reviewAgain = 0;
  qint64 total = 0;
  bool operator==(const DeckCounts&) const = default;
};
DeckCounts countCards(const std::vector<ReviewCard>& cards);

// A whole number as the user's locale writes it ("%lld" localised).
QString formatCount(qint64 value);

// The lines of the "Highlights" card; none when the card is not shown.
struct Highlights {
  std::optional<QString> streak;        // "5-day lookup streak"
  std::optional<QString> mostLookedUp;  // "Most looked up: \"word\" (3×)"
  bool operator==(const Highlights&) const = default;
};
std::optional<Highlights> highlights(int streak, const std::optional<ConfusionLogEntry>& mostLookedUp);

// The caption under the milestone progress: the distance to the next milestone,
// or the closing line when there is none.
QString milestoneCaption(qint64 successfulLookups, std::optional<qint64> nextMilestone);

}  // namespace gm
