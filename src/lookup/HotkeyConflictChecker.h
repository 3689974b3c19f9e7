#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "platform/hotkey/HotkeyRegistrar.h"

namespace gm {

// Warns before a captured hotkey is adopted: a bare key, a well-known desktop
// shortcut, or a combination the system refuses to register right now. Never
// changes the active hotkey.
class HotkeyConflictChecker {
 public:
  struct Conflict {
    QStringList reasons;  // in the order of the checks; never empty
  };
  struct Shortcut {
    quint32 keyCode;
    quint32 modifiers;
    QString name;
  };

  // The test registration's identity: 'GsmT', id 2.
  static const HotkeyIdentity testHotKeyID;
  static const QList<Shortcut>& wellKnownShortcuts();

  static inline const QString kBareKeyReason = QStringLiteral(
      "This is a single key with no modifier (Super/Alt/Ctrl/Shift). Bare keys are global shortcuts, so they can stop that key "
      "or system action from working normally in other apps.");
  static inline const QString kRefusedReason = QStringLiteral(
      "The system refused to register this combination — something else (a system feature or another app) has "
      "already claimed it.");
  static QString shortcutReason(const QString& name);

  // otherHotkey: the active hotkey (key code, mask), which is never test-registered.
  static std::optional<Conflict> check(quint32 keyCode, quint32 modifiers,
                                       std::optional<std::pair<quint32, quint32>> otherHotkey,
                                       HotkeyRegistrar& registrar = HotkeyRegistrar::system());
};

}  // namespace gm
