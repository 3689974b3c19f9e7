/*
 * Finds sentences and words with ICU and converts between UTF-16 offsets, grapheme indexes and
 * code point indexes. Each kind of break iterator is built once as a prototype, and each call
 * works on its own clone, so calls share no position. If ICU cannot supply a prototype,
 * sentenceRanges() returns the whole text as one range, while wordRanges() returns nothing.
 */
#include "platform/language/TextBoundaries.h"

#include <QTextBoundaryFinder>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace gm {
namespace {

icu::UnicodeString toIcu(const QString& s) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<int32_t>(s.size()));
}

// Break iterators are costly to create; one per kind is kept and cloned per call.
const icu::BreakIterator* sentencePrototype() {
  static std::unique_ptr<icu::BreakIterator> proto = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createSentenceInstance(icu::Locale("en@ss=standard"), status));
    if (U_FAILURE(status)) it.reset();
    return it;
  }();
  return proto.get();
}

const icu::BreakIterator* wordPrototype() {
  static std::unique_ptr<icu::BreakIterator> proto = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale("en"), status));
    if (U_FAILURE(status)) it.reset();
    return it;
  }();
  return proto.get();
}

}  // namespace

QList<TextRange> sentenceRanges(const QString& text) {
  QList<TextRange> out;
  if (text.isEmpty()) return out;
  const icu::BreakIterator* proto = sentencePrototype();
  if (!proto) {
    out.append({0, static_cast<int>(text.size())});
    return out;
  }
  std::unique_ptr<icu::BreakIterator> it(proto->clone());
  // The iterator refers to this string rather than copying it, so it must live until the loop
  // ends.
  const icu::UnicodeString u = toIcu(text);
  it->setText(u);
  int32_t start = it->first();
  // Each boundary ends one range and starts the next, leaving no gaps: "Hi. Yes." gives {0, 4} and
  // {4, 4}.
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    out.append({start, end - start});
  }
  return out;
}

QList<TextRange> wordRanges(const QString& text) {
  QList<TextRange> out;
  if (text.isEmpty()) return out;
  const icu::BreakIterator* proto = wordPrototype();
  if (!proto) return out;
  std::unique_ptr<icu::BreakIterator> it(proto->clone());
  const icu::UnicodeString u = toIcu(text);
  it->setText(u);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    // Rule status UBRK_WORD_NONE marks spaces and punctuation.
    if (it->getRuleStatus() != UBRK_WORD_NONE) out.append({start, end - start});
  }
  return out;
}

// Counts the clusters that end at or before the offset, so an offset inside a cluster gives that
// cluster's index. For "e", U+0301, "x", offset 1 gives 0 and offset 2 gives 1.
int graphemeIndexForUtf16Offset(const QString& text, int utf16Offset) {
  if (utf16Offset <= 0) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  qsizetype pos = 0;
  while ((pos = finder.toNextBoundary()) != -1 && pos <= utf16Offset) ++count;
  return count;
}

// In the same text index 1 gives offset 2. An index past the end gives the text's size.
int utf16OffsetForGraphemeIndex(const QString& text, int graphemeIndex) {
  if (graphemeIndex <= 0) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  qsizetype pos = 0;
  while ((pos = finder.toNextBoundary()) != -1) {
    if (++count == graphemeIndex) return static_cast<int>(pos);
  }
  return static_cast<int>(text.size());
}

// A valid surrogate pair advances by 2, a lone surrogate by 1. For U+1F600 followed by "a", index
// 1 gives 2; an index past the end stops at the size.
int utf16OffsetForCodePointIndex(const QString& text, int codePointIndex) {
  int offset = 0;
  for (int cp = 0; cp < codePointIndex && offset < text.size(); ++cp) {
    offset += (text.at(offset).isHighSurrogate() && offset + 1 < text.size() && text.at(offset + 1).isLowSurrogate())
                  ? 2
                  : 1;
  }
  return offset;
}

}  // namespace gm
