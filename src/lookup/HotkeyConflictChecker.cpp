#include "lookup/HotkeyConflictChecker.h"

#include "lookup/HotkeyManager.h"

namespace gm {

const HotkeyIdentity HotkeyConflictChecker::testHotKeyID{HotkeyManager::fourCharCode(QStringLiteral("GsmT")), 2};

const QList<HotkeyConflictChecker::Shortcut>& HotkeyConflictChecker::wellKnownShortcuts() {
  static const QList<Shortcut> table = {
      {48, 2048, QStringLiteral("Window Switcher (Alt+Tab)")},
      {118, 2048, QStringLiteral("Close Window (Alt+F4)")},
      {120, 2048, QStringLiteral("Run a Command (Alt+F2)")},
      {48, 256, QStringLiteral("Application Switcher (Super+Tab)")},
      {49, 256, QStringLiteral("Switch Input Source (Super+Space)")},
      {37, 256, QStringLiteral("Lock Screen (Super+L)")},
      {2, 256, QStringLiteral("Show Desktop (Super+D)")},
      {17, 6144, QStringLiteral("Open Terminal (Ctrl+Alt+T)")},
      {12, 4096, QStringLiteral("Quit (Ctrl+Q)")},
      {13, 4096, QStringLiteral("Close Window or Tab (Ctrl+W)")},
      {49, 4096, QStringLiteral("Input Method (Ctrl+Space)")},
      {49, 2048, QStringLiteral("Window Menu or Launcher (Alt+Space)")},
  };
  return table;
}

QString HotkeyConflictChecker::shortcutReason(const QString& name) {
  return QStringLiteral("This matches a common desktop shortcut: ") + name +
         QStringLiteral(". Using it may stop that shortcut from working, or Glossmere's hotkey may not register at "
                        "all. (This is a best-effort list of well-known shortcuts, not a complete check of every "
                        "shortcut on your computer.)");
}

std::optional<HotkeyConflictChecker::Conflict> HotkeyConflictChecker::check(
    quint32 keyCode, quint32 modifiers, std::optional<std::pair<quint32, quint32>> otherHotkey,
    HotkeyRegistrar& registrar) {
  // Both key code and modifiers must agree; without another hotkey this is false.
  const bool isCurrent = otherHotkey && otherHotkey->first == keyCode && otherHotkey->second == modifiers;
  QStringList reasons;
  if (modifiers == 0) reasons.append(kBareKeyReason);
  for (const Shortcut& s : wellKnownShortcuts()) {
    // The mask is compared exactly, so an extra modifier means no match. No pair occurs twice in
    // the table, so the search can stop here.
    if (s.keyCode == keyCode && s.modifiers == modifiers) {
      reasons.append(shortcutReason(s.name));
      break;
    }
  }
  // A combination equal to otherHotkey skips the trial, as does the modifier-only key code; both
  // still go through the checks above.
  if (!isCurrent && keyCode != HotkeyManager::kModifierOnlyKeyCode) {
    // The active hotkey stays grabbed; this one is taken and given back at once.
    const auto handle = registrar.registerHotkey(keyCode, modifiers, testHotKeyID);
    if (handle) {
      // Without this release the trial would keep the combination grabbed after the check.
      registrar.unregisterHotkey(*handle);
    } else {
      reasons.append(kRefusedReason);
    }
  }
  if (reasons.isEmpty()) return std::nullopt;
  return Conflict{reasons};
}

}  // namespace gm
