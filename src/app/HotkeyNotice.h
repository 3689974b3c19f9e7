#pragma once

#include <QString>

namespace gm {

// Tells the user, as a desktop notification, that the hotkey could not be
// registered at launch: a lookup hotkey that silently does nothing looks like a
// program that works. Names the combination and where to choose another.
class HotkeyNotice {
 public:
  static inline const QString kIdentifier = QStringLiteral("glossmere.hotkey-unavailable");

  static QString title(const QString& hotkey);
  static QString body();

  // Posts the notice for the hotkey's display string.
  static void post(const QString& hotkey);
};

}  // namespace gm
