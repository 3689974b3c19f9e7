#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/hotkey/HotkeyRegistrar.h"
#include "platform/hotkey/KeyCodes.h"
#include "platform/hotkey/KeyEvent.h"

namespace gm {

class UserDefaults;

// Owns the one system-wide hotkey: stores the chosen combination (Carbon key
// code and Carbon modifier mask), registers it, and forwards its presses and
// releases to two callbacks. A combination of modifier keys only (key code
// 0xFFFFFFFF) cannot be grabbed; for it the manager watches modifier changes
// and reports press and release together when the chord is let go.
// A stored key code or mask that is unusable (no 32-bit number, bits that are
// no modifier) gives its default, and a stored typing key without modifiers
// the default hotkey, each with a log line. Main thread only.
class HotkeyManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(quint32 currentKeyCode READ currentKeyCode NOTIFY currentKeyCodeChanged)
  Q_PROPERTY(quint32 currentModifiers READ currentModifiers NOTIFY currentModifiersChanged)
  Q_PROPERTY(QString registrationError READ registrationErrorText NOTIFY registrationErrorChanged)
 public:
  static constexpr quint32 kModifierOnlyKeyCode = keys::kModifierOnlyKeyCode;
  static constexpr quint32 kDefaultKeyCode = 49;        // Space
  // Ctrl+Alt: Alt+Space opens the window menu or the launcher on most desktops.
  static constexpr quint32 kDefaultModifiers = 6144;
  static inline const QString kKeyCodeDefaultsKey = QStringLiteral("customHotkeyKeyCode");
  static inline const QString kModifiersDefaultsKey = QStringLiteral("customHotkeyModifiers");
  static inline const QString kPreviousRemainsActiveError = QStringLiteral(
      "The system could not register that hotkey because it is already in use. Your previous hotkey remains active.");
  static inline const QString kChooseDifferentError = QStringLiteral(
      "The system could not register this hotkey because it is already in use. Choose a different combination.");

  // This program's hotkey in the registrar's events: 'GsmK', id 1.
  static const HotkeyIdentity hotKeyID;

  // Created on first use with the standard defaults and the X11 registrar and monitors.
  static HotkeyManager& shared();

  HotkeyManager(UserDefaults& defaults, HotkeyRegistrar& registrar, KeyEventMonitors& monitors,
                QObject* parent = nullptr);
  ~HotkeyManager() override;

  std::function<void()> onHotkeyPressed;
  std::function<void()> onHotkeyReleased;

  quint32 currentKeyCode() const { return currentKeyCode_; }
  quint32 currentModifiers() const { return currentModifiers_; }
  std::optional<QString> registrationError() const { return registrationError_; }
  QString registrationErrorText() const { return registrationError_.value_or(QString()); }

  // Registers the stored combination (the default when the stored one is
  // unusable); a failure is logged. True on success.
  bool registerAtLaunch();
  // Registers a new combination; true on success.
  // On failure the previous one is registered again when it was active.
  bool updateHotkey(quint32 keyCode, quint32 modifiers);
  // The same for a key that may have no Carbon code (none): such a key cannot be
  // registered, so the hotkey in force stays and the refusal is published.
  bool updateHotkey(std::optional<quint32> keyCode, quint32 modifiers);
  // Removes whatever is registered.
  void unregister();

  bool hasRegisteredHotkey() const { return hotKeyRef_.has_value(); }
  bool hasModifierOnlyMonitors() const { return standaloneLocalMonitor_ || standaloneGlobalMonitor_; }
  quint32 standaloneHeldModifiers() const { return standaloneHeldModifiers_; }

  // The first four UTF-8 bytes of the text packed big-endian into 32 bits.
  static quint32 fourCharCode(const QString& text);

  // AppKit modifier flags → Carbon mask (command, shift, option, control only).
  static quint32 carbonModifiers(quint64 flags);
  // US-layout name of a Carbon key code; "" for modifier-only, "(code)" when unknown.
  static QString keyName(quint32 keyCode);
  // "Ctrl", "Alt", "Shift", "Super" in that order, each followed by "+", then
  // the key name: "Ctrl+Alt+Space"; a modifier-only hotkey gives "Alt+Shift".
  static QString displayString(quint32 keyCode, quint32 modifiers);
  // Letter, digit and punctuation keys of the main block, Return, Tab, Space, grave.
  static bool isTypingKey(quint32 keyCode);

  // A registrar event: true when it is this manager's hotkey (and was handled).
  bool handleHotkeyEvent(HotkeyIdentity identity, HotkeyEventKind kind);
  // A modifier change or key press seen by the modifier-only monitors.
  void handleModifierOnlyFlagsChanged(const KeyEvent& event, quint32 requiredModifiers);

 signals:
  void currentKeyCodeChanged();
  void currentModifiersChanged();
  void registrationErrorChanged();

 private:
  bool registerHotkey(quint32 keyCode, quint32 modifiers);
  void installModifierOnlyMonitors(quint32 modifiers);
  void setRegistrationError(std::optional<QString> error);

  UserDefaults& defaults_;
  HotkeyRegistrar& registrar_;
  KeyEventMonitors& monitors_;
  quint32 currentKeyCode_ = kDefaultKeyCode;
  quint32 currentModifiers_ = kDefaultModifiers;
  std::optional<QString> registrationError_;
  std::optional<HotkeyRegistrar::Handle> hotKeyRef_;
  QMetaObject::Connection eventHandlerRef_;
  std::unique_ptr<KeyEventMonitor> standaloneLocalMonitor_;
  std::unique_ptr<KeyEventMonitor> standaloneGlobalMonitor_;
  // Every modifier held since the chord began (none held before).
  quint32 standaloneHeldModifiers_ = 0;
  // An ordinary key went down while the chord was held: it was a shortcut.
  bool standaloneChordCancelled_ = false;
};

}  // namespace gm
