#include "review/GlossmereShareButton.h"

#include "review/NativeSharePresenter.h"

namespace gm {

GlossmereShareButton::GlossmereShareButton(PayloadFunction payload, const QString& label, const QIcon& icon,
                                           QWidget* parent)
    : QPushButton(icon, label, parent), payload_(std::move(payload)) {
  connect(this, &QPushButton::clicked, this, &GlossmereShareButton::share);
}

void GlossmereShareButton::share() {
  // Built here, not earlier: the payload shows what the view holds at the click.
  if (!payload_) return;
  const GlossmereSharePayload p = payload_();
  NativeSharePresenter::shared().present(p.text, p.image);
}

}  // namespace gm
