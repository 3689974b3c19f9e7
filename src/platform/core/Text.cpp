#include "platform/core/Text.h"

#include <QTextBoundaryFinder>

namespace gm {

int userPerceivedLength(const QString& text) {
  if (text.isEmpty()) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

namespace {
// Decomposed, then case-folded, then composed again: folding can produce
// sequences that only compare equal after recomposition.
QString foldKey(const QString& s) {
  return s.normalized(QString::NormalizationForm_D).toCaseFolded().normalized(QString::NormalizationForm_C);
}
}  // namespace

int caseInsensitiveCompare(const QString& a, const QString& b) {
  if (a == b) return 0;
  return QString::compare(foldKey(a), foldKey(b), Qt::CaseSensitive);
}

}  // namespace gm
