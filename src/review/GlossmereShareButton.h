#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <functional>
#include <type_traits>
#include <utility>

#include "review/GlossmereSharePayload.h"

namespace gm {

using SharePayloadFunction = std::function<GlossmereSharePayload()>;

// Evaluates the payload now and hands it to the shared presenter.
void presentSharePayload(const SharePayloadFunction& payload);

// A button that shares what its payload function returns at the moment of each
// click. The label and the look are the caller's: `Button` is the button class
// that draws it (QPushButton, ProminentButton, a symbol button …) and the
// arguments after the payload are that class's own (text, icon, parent). The
// share adds no style of its own; tooltip and accessible name are set as on any button.
//
//   auto* share = new GlossmereShareButton<ProminentButton>(
//       [this] { return sharePayload(); }, QStringLiteral("Share Milestone"));
template <class Button = QPushButton>
class GlossmereShareButton : public Button {
  static_assert(std::is_base_of_v<QAbstractButton, Button>);

 public:
  using PayloadFunction = SharePayloadFunction;

  template <class... Label>
  explicit GlossmereShareButton(PayloadFunction payload, Label&&... label)
      : Button(std::forward<Label>(label)...), payload_(std::move(payload)) {
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { presentSharePayload(payload_); });
  }

 private:
  PayloadFunction payload_;
};

}  // namespace gm
