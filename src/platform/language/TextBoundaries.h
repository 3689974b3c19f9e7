#pragma once

#include <QList>
#include <QString>

namespace gm {

// A half-open range of UTF-16 code units in a QString.
struct TextRange {
  int start = 0;
  int length = 0;
  int end() const { return start + length; }
  bool operator==(const TextRange&) const = default;
};

// Sentences of a text by ICU's sentence rules for English with the standard
// suppressions ("Mr.", "D.C." stay inside a sentence). Ranges cover the whole
// text, trailing spaces included, as the tokenizer reports them.
QList<TextRange> sentenceRanges(const QString& text);

// Words of a text by ICU's word rules (Chinese and Japanese are segmented by
// dictionary); only ranges that hold letters, digits or ideographs are returned.
QList<TextRange> wordRanges(const QString& text);

// User-perceived characters (grapheme clusters) ↔ UTF-16 offsets.
int graphemeIndexForUtf16Offset(const QString& text, int utf16Offset);
int utf16OffsetForGraphemeIndex(const QString& text, int graphemeIndex);
// Unicode code points → UTF-16 offset (AT-SPI reports code points).
int utf16OffsetForCodePointIndex(const QString& text, int codePointIndex);

}  // namespace gm
