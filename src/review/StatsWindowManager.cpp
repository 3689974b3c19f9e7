/*
 * Keeps at most one current statistics window: show() raises it when it is on screen, and
 * otherwise wraps a new StatsView over the shared stores in a fixed-size window and remembers that
 * one in window_.
 */
#include "review/StatsWindowManager.h"

#include "app/views/WindowScenes.h"
#include "records/ConfusionLogStore.h"
#include "records/ReviewDeckStore.h"
#include "records/UsageEventStore.h"
#include "review/LookupMilestoneManager.h"
#include "review/ReviewViews.h"
#include "review/StatsView.h"

namespace gm {

StatsWindowManager& StatsWindowManager::shared() {
  static StatsWindowManager instance;
  return instance;
}

void StatsWindowManager::show() {
  // A QPointer turns null once its window is destroyed, so the first test also covers a deleted
  // window.
  if (window_ && window_->isVisible() && !window_->isMinimized()) {
    bringWindowToFront(window_);
    return;
  }
  auto* view = new StatsView(UsageEventStore::shared(), ReviewDeckStore::shared(), ConfusionLogStore::shared(),
                             LookupMilestoneManager::shared(), Calendar::current());
  QWidget* window = makeFixedWindow(QString::fromLatin1(kTitle), view, QSize(StatsView::kWidth, StatsView::kHeight),
                                    /*minimizable=*/true);
  window->setObjectName(QStringLiteral("statsWindow"));
  // The earlier window is closed or minimised by now; it goes with its reference.
  if (window_) window_->deleteLater();
  // From here on window() and the next show() refer to the new window.
  window_ = window;
  bringWindowToFront(window);
}

}  // namespace gm
