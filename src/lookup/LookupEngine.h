#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "platform/accessibility/AccessibilityElement.h"

namespace gm {

// The first stop of every hotkey press: a passage when text is selected, else the
// word under the pointer.
class LookupEngine {
 public:
  using FocusedElementReader = std::function<AXResult<AccessibilityElementPtr>()>;

  // The selected text of the system-wide focused element, untrimmed; none when
  // any step fails.
  static std::optional<QString> selectedText();
  static std::optional<QString> selectedText(const FocusedElementReader& focusedElement);
};

}  // namespace gm
