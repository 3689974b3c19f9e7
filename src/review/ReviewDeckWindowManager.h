#pragma once

#include <QPointer>
#include <QWidget>

#include "review/ReviewDeckView.h"

namespace gm {

// Opens the "Review Deck" window. A visible window is brought back as it is;
// otherwise a new window with a new view, and so a new session, replaces the
// last one. A closed window is kept (hidden) until then. Main thread only.
class ReviewDeckWindowManager {
 public:
  static ReviewDeckWindowManager& shared();
  // Drops the window (tests).
  static void resetShared();

  void show();

  // The last window built, visible or not.
  QWidget* window() const { return window_; }
  ReviewDeckView* view() const { return view_; }

 private:
  ReviewDeckWindowManager() = default;
  QPointer<QWidget> window_;
  QPointer<ReviewDeckView> view_;
};

}  // namespace gm
