#include "lookup/LookupEngine.h"

namespace gm {

std::optional<QString> LookupEngine::selectedText() { return selectedText(&accessibility::focusedElement); }

std::optional<QString> LookupEngine::selectedText(const FocusedElementReader& focusedElement) {
  const AXResult<AccessibilityElementPtr> focused = focusedElement();
  if (!focused || !*focused) return std::nullopt;
  const AXResult<QString> selection = (*focused)->stringAttribute(kAXSelectedTextAttribute);
  if (!selection) return std::nullopt;
  return *selection;
}

}  // namespace gm
