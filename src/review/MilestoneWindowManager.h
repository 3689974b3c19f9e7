#pragma once

#include <QPointer>
#include <QWidget>

#include "review/LookupMilestoneManager.h"

namespace gm {

// Opens a new "Lookup Milestone" window for every milestone, in front of the
// application the user was working in; earlier ones stay open.
class MilestoneWindowManager {
 public:
  static constexpr const char* kTitle = "Lookup Milestone";

  static MilestoneWindowManager& shared();

  void show(const LookupMilestone& milestone);
  // The newest milestone window, while it is open.
  QWidget* window() const { return window_; }

 private:
  MilestoneWindowManager() = default;
  QPointer<QWidget> window_;
};

}  // namespace gm
