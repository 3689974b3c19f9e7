#pragma once

#include <QImage>
#include <QString>

namespace gm {

// The 1200 × 630 point card that goes with every share: a navy-to-violet
// gradient with four blocks of white text on its left. Drawn anew at each call,
// at `devicePixelRatio` pixels per point (1 gives a 1200 × 630 pixel image).
QImage makeShareCardImage(const QString& eyebrow, const QString& headline, const QString& body,
                          const QString& footer, double devicePixelRatio = 1.0);

// The four strings of a card, as the shares choose them.
struct ShareCardTexts {
  QString eyebrow;
  QString headline;
  QString body;
  QString footer;
  bool operator==(const ShareCardTexts&) const = default;
};
inline QImage makeShareCardImage(const ShareCardTexts& t, double devicePixelRatio = 1.0) {
  return makeShareCardImage(t.eyebrow, t.headline, t.body, t.footer, devicePixelRatio);
}

}  // namespace gm
