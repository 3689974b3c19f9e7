#pragma once

#include <QString>

namespace gm {

// Number of user-perceived characters (extended grapheme clusters).
int userPerceivedLength(const QString& text);

// Case-insensitive ordering as the records match texts: letter case is ignored,
// accents and other marks still count, canonically equivalent spellings are equal,
// no locale rules. Returns <0, 0 or >0.
int caseInsensitiveCompare(const QString& a, const QString& b);
inline bool caseInsensitiveEquals(const QString& a, const QString& b) {
  return caseInsensitiveCompare(a, b) == 0;
}

}  // namespace gm
