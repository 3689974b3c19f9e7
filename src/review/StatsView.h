#pragma once

#include <QScrollArea>

#include "platform/calendar/Calendar.h"

namespace gm {

class ConfusionLogStore;
class LookupMilestoneManager;
class ReviewDeckStore;
class UsageEventStore;

// The "Usage Stats" content: five section cards in a 360 × 460 scroll area.
// Read-only; every number is recomputed from the stores whenever one of them
// (or the milestone counter) announces a change. Main thread only.
class StatsView : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 460;

  StatsView(UsageEventStore& usageEvents, ReviewDeckStore& reviewDeck, ConfusionLogStore& confusionLog,
            LookupMilestoneManager& milestones, Calendar calendar, QWidget* parent = nullptr);

  const Calendar& calendar() const { return calendar_; }

  // Rebuilds the cards from the stores as they are now, keeping the scroll position.
  void refresh();

 private:
  QWidget* buildContent() const;

  UsageEventStore& usageEvents_;
  ReviewDeckStore& reviewDeck_;
  ConfusionLogStore& confusionLog_;
  LookupMilestoneManager& milestones_;
  const Calendar calendar_;
};

}  // namespace gm
