/*
 * Turns a character range into an image box; a range inside one piece gets that whole piece's box.
 */
#include "platform/ocr/TextRecognizer.h"

namespace gm {

std::optional<QRectF> TextObservation::boxForRange(int start, int length) const {
  std::optional<QRectF> out;
  const int end = start + length;
  for (const Piece& p : pieces) {
    if (p.start < end && start < p.start + p.length) out = out ? out->united(p.box) : p.box;
  }
  return out;
}

}  // namespace gm
