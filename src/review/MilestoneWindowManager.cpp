/*
 * Puts each milestone's view in a new fixed-size window, brings it to the front and remembers the
 * newest through a QPointer, which turns null once that window is deleted.
 */
#include "review/MilestoneWindowManager.h"

#include "app/views/WindowScenes.h"
#include "review/MilestoneCelebrationView.h"
#include "review/ReviewViews.h"

namespace gm {

MilestoneWindowManager& MilestoneWindowManager::shared() {
  static MilestoneWindowManager instance;
  return instance;
}

void MilestoneWindowManager::show(const LookupMilestone& milestone) {
  auto* view = new MilestoneCelebrationView(milestone);
  QWidget* window =
      makeFixedWindow(QString::fromLatin1(kTitle), view,
                      QSize(MilestoneCelebrationView::kWidth, MilestoneCelebrationView::kHeight), false);
  window->setObjectName(QStringLiteral("milestoneWindow"));
  // Nobody reopens a milestone window: once closed it goes.
  window->setAttribute(Qt::WA_DeleteOnClose);
  // Only the reference moves on; an earlier window still deletes itself on closing.
  window_ = window;
  bringWindowToFront(window);
}

}  // namespace gm
