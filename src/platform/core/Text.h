#pragma once

#include <QString>
#include <QStringList>

namespace gm {

// Number of user-perceived characters (extended grapheme clusters).
int userPerceivedLength(const QString& text);

// The user-perceived characters of a text, in order.
QStringList graphemeClusters(const QString& text);

// Levenshtein distance over user-perceived characters (insert, delete, substitute: 1 each).
int characterEditDistance(const QString& a, const QString& b);

// Case-insensitive ordering as the records match texts: letter case is ignored,
// accents and other marks still count, canonically equivalent spellings are equal,
// no locale rules. Returns <0, 0 or >0.
int caseInsensitiveCompare(const QString& a, const QString& b);
inline bool caseInsensitiveEquals(const QString& a, const QString& b) {
  return caseInsensitiveCompare(a, b) == 0;
}

}  // namespace gm
