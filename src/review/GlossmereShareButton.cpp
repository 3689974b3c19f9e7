#include "review/GlossmereShareButton.h"

#include "review/NativeSharePresenter.h"

namespace gm {

void presentSharePayload(const SharePayloadFunction& payload) {
  // Built here, at the click: the payload shows what the view holds now.
  if (!payload) return;
  const GlossmereSharePayload p = payload();
  NativeSharePresenter::shared().present(p.text, p.image);
}

}  // namespace gm
