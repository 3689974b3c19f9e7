/*
 * Checks how LookupEngine::selectedText gets the selection from the focused element. The test
 * supplies the reader function, so each step can succeed or fail at will: finding the element,
 * having one at all, and reading its selected text.
 */
#include <gtest/gtest.h>

#include "lookup/LookupEngine.h"

namespace gm {
namespace {

class SelectionElement : public AccessibilityElement {
 public:
  explicit SelectionElement(AXResult<QString> selection) : selection_(std::move(selection)) {}
  AXResult<QString> stringAttribute(const QString& name) const override {
    // Any other attribute fails, so the first test passes only if the engine asks for the selected
    // text.
    if (name != kAXSelectedTextAttribute) return AXResult<QString>::failure(AXError::AttributeUnsupported);
    return selection_;
  }
  AXResult<AXRange> rangeForPosition(const QPointF&) const override {
    return AXResult<AXRange>::failure(AXError::AttributeUnsupported);
  }

 private:
  AXResult<QString> selection_;
};

LookupEngine::FocusedElementReader focusedWith(AXResult<QString> selection) {
  return [selection] {
    return AXResult<AccessibilityElementPtr>::success(std::make_shared<SelectionElement>(selection));
  };
}

TEST(LookupEngineSelectedText, ReadsTheFocusedSelectionUntrimmed) {
  EXPECT_EQ(LookupEngine::selectedText(focusedWith(AXResult<QString>::success(" two words\n"))), " two words\n");
}

// A successful read that yields a null element counts as a failure too, and must not be
// dereferenced.
TEST(LookupEngineSelectedText, AnyFailingStepGivesNone) {
  EXPECT_FALSE(LookupEngine::selectedText(
      [] { return AXResult<AccessibilityElementPtr>::failure(AXError::APIDisabled); }));
  EXPECT_FALSE(LookupEngine::selectedText(
      [] { return AXResult<AccessibilityElementPtr>::success(nullptr); }));
  EXPECT_FALSE(LookupEngine::selectedText(focusedWith(AXResult<QString>::failure(AXError::AttributeUnsupported))));
}

}  // namespace
}  // namespace gm
