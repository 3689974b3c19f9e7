#pragma once

#include <QIcon>
#include <QPushButton>
#include <functional>

#include "review/GlossmereSharePayload.h"

namespace gm {

// A button that shares what its payload function returns at the moment of the
// click, through the shared presenter. The label (text and/or icon) is the
// caller's, and so is the look: the button adds no style of its own, so callers
// make it flat, default, give it a tooltip and an accessible name as they need.
class GlossmereShareButton : public QPushButton {
  Q_OBJECT
 public:
  using PayloadFunction = std::function<GlossmereSharePayload()>;

  GlossmereShareButton(PayloadFunction payload, const QString& label, const QIcon& icon = {},
                       QWidget* parent = nullptr);

 private:
  void share();

  PayloadFunction payload_;
};

}  // namespace gm
