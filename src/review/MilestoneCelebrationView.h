#pragma once

#include <QWidget>

#include "review/GlossmereSharePayload.h"
#include "review/LookupMilestoneManager.h"
#include "review/ShareCardImage.h"

namespace gm {

// The milestone's share message: the count, the word pair, the invitation and the website.
QString milestoneShareText(const LookupMilestone& milestone);
// The strings of the milestone's share card.
ShareCardTexts milestoneShareCard(const LookupMilestone& milestone);

// The celebration of one reached milestone: the count, the word pair that
// reached it, "Not Now" and "Share Milestone".
class MilestoneCelebrationView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 390;
  static constexpr int kHeight = 360;

  explicit MilestoneCelebrationView(const LookupMilestone& milestone, QWidget* parent = nullptr);

  const LookupMilestone& milestone() const { return milestone_; }
  // Built anew at every tap of the share button.
  GlossmereSharePayload sharePayload() const;

 private:
  const LookupMilestone milestone_;
};

}  // namespace gm
