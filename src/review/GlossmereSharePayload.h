#pragma once

#include <QImage>
#include <QString>

namespace gm {

// What one share offers: a message and its card image.
struct GlossmereSharePayload {
  QString text;
  QImage image;
};

}  // namespace gm
