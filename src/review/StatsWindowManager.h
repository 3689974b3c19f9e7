#pragma once

#include <QPointer>
#include <QWidget>

namespace gm {

// Opens the "Usage Stats" window: the open one is brought forward; a closed or
// minimised one is replaced by a new window with a fresh view and calendar.
class StatsWindowManager {
 public:
  static constexpr const char* kTitle = "Usage Stats";

  static StatsWindowManager& shared();

  void show();
  // The window last opened, if it still exists.
  QWidget* window() const { return window_; }

 private:
  StatsWindowManager() = default;
  QPointer<QWidget> window_;
};

}  // namespace gm
