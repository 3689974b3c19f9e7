#pragma once

#include <QString>
#include <optional>

namespace gm {

// Whether the X11 display the program runs on can be used. Checked before the
// application object exists: without a display Qt gives up with a message that
// blames the installation.
class DisplayConnection {
 public:
  // None when $DISPLAY names a display that opens; otherwise one sentence
  // saying what is missing and what to do.
  static std::optional<QString> problem();
};

}  // namespace gm
