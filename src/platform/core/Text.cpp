/*
 * Counts, splits and compares text by grapheme clusters, so that a letter with its combining marks
 * is one unit, and orders text regardless of case through a folded key.
 */
#include "platform/core/Text.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace gm {

int userPerceivedLength(const QString& text) {
  if (text.isEmpty()) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

QStringList graphemeClusters(const QString& text) {
  QStringList out;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  qsizetype end = 0;
  while ((end = finder.toNextBoundary()) != -1) {
    if (end > start) out.append(text.mid(start, end - start));
    start = end;
  }
  return out;
}

int characterEditDistance(const QString& a, const QString& b) {
  const QStringList x = graphemeClusters(a);
  const QStringList y = graphemeClusters(b);
  // One row of the distance table is enough: before step i, row[j] is the distance from the first
  // i-1 clusters of `a` to the first j of `b`. For "ab" and "b" the row goes from 0 1 to 1 1 to 2
  // 1, so the distance is 1.
  QList<int> row(y.size() + 1);
  for (qsizetype j = 0; j <= y.size(); ++j) row[j] = static_cast<int>(j);
  for (qsizetype i = 1; i <= x.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (qsizetype j = 1; j <= y.size(); ++j) {
      const int above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      // Keeps the old value, which the next column needs as its diagonal after row[j] was
      // overwritten.
      diagonal = above;
    }
  }
  return row[y.size()];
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
