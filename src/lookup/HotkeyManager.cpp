#include "lookup/HotkeyManager.h"

#include <QPointer>
#include <QStringList>

#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"

namespace gm {
namespace {

constexpr quint32 kKnownModifiers = keys::kCarbonCommand | keys::kCarbonShift | keys::kCarbonOption |
                                    keys::kCarbonControl;

// The stored 32-bit value; none when absent, else `fallback` with a log line
// when it is no 32-bit whole number or `valid` refuses it.
quint32 storedValue(const UserDefaults& defaults, const QString& key, quint32 fallback, const QString& problem,
                    bool (*valid)(quint32)) {
  const QVariant stored = defaults.storedObject(key);
  if (!stored.isValid()) return fallback;
  const auto value = variantInteger(stored);
  if (!value || *value < 0 || *value > qint64(0xFFFFFFFFu) || !valid(quint32(*value))) {
    logLine(QStringLiteral("[HotkeyManager] The stored %1 %2 %3; using the default %4")
                .arg(key, stored.toString().isEmpty() ? QStringLiteral("value") : stored.toString(), problem)
                .arg(fallback));
    return fallback;
  }
  return quint32(*value);
}

}  // namespace

const HotkeyIdentity HotkeyManager::hotKeyID{HotkeyManager::fourCharCode(QStringLiteral("GsmK")), 1};

HotkeyManager& HotkeyManager::shared() {
  // Kept for the process; termination calls unregister().
  static auto* manager =
      new HotkeyManager(UserDefaults::standard(), HotkeyRegistrar::system(), KeyEventMonitors::system());
  return *manager;
}

HotkeyManager::HotkeyManager(UserDefaults& defaults, HotkeyRegistrar& registrar, KeyEventMonitors& monitors,
                             QObject* parent)
    : QObject(parent), defaults_(defaults), registrar_(registrar), monitors_(monitors) {
  currentKeyCode_ = storedValue(defaults_, kKeyCodeDefaultsKey, kDefaultKeyCode, QStringLiteral("is not a key code"),
                                [](quint32) { return true; });
  currentModifiers_ = storedValue(defaults_, kModifiersDefaultsKey, kDefaultModifiers,
                                  QStringLiteral("has bits that are no modifier"),
                                  [](quint32 mask) { return (mask & ~kKnownModifiers) == 0; });
  // A typing key on its own would be taken from every application: no one
  // could type it any more.
  if (currentModifiers_ == 0 && isTypingKey(currentKeyCode_)) {
    logLine(QStringLiteral("[HotkeyManager] The stored hotkey %1 is a typing key without modifiers; using the "
                           "default %2")
                .arg(displayString(currentKeyCode_, currentModifiers_),
                     displayString(kDefaultKeyCode, kDefaultModifiers)));
    currentKeyCode_ = kDefaultKeyCode;
    currentModifiers_ = kDefaultModifiers;
  }
}

bool HotkeyManager::registerAtLaunch() {
  if (updateHotkey(currentKeyCode_, currentModifiers_)) return true;
  logLine(QStringLiteral("[HotkeyManager] Could not register the hotkey %1 at launch: another application holds "
                         "it, the keyboard has no such key, or the session allows no global hotkeys")
              .arg(displayString(currentKeyCode_, currentModifiers_)));
  return false;
}

HotkeyManager::~HotkeyManager() { unregister(); }

bool HotkeyManager::updateHotkey(quint32 keyCode, quint32 modifiers) {
  const quint32 previousKeyCode = currentKeyCode_;
  const quint32 previousModifiers = currentModifiers_;
  const bool wasActive = hotKeyRef_.has_value() || hasModifierOnlyMonitors();
  unregister();

  if (registerHotkey(keyCode, modifiers)) {
    // Both values change before either is announced: no observer sees the new key with the old mask.
    currentKeyCode_ = keyCode;
    currentModifiers_ = modifiers;
    emit currentKeyCodeChanged();
    emit currentModifiersChanged();
    defaults_.setInteger(kKeyCodeDefaultsKey, keyCode);
    defaults_.setInteger(kModifiersDefaultsKey, modifiers);
    setRegistrationError(std::nullopt);
    return true;
  }
  if (wasActive && registerHotkey(previousKeyCode, previousModifiers)) {
    setRegistrationError(kPreviousRemainsActiveError);
  } else {
    setRegistrationError(kChooseDifferentError);
  }
  return false;
}

bool HotkeyManager::updateHotkey(std::optional<quint32> keyCode, quint32 modifiers) {
  if (keyCode) return updateHotkey(*keyCode, modifiers);
  const bool active = hotKeyRef_.has_value() || hasModifierOnlyMonitors();
  setRegistrationError(active ? kPreviousRemainsActiveError : kChooseDifferentError);
  return false;
}

bool HotkeyManager::registerHotkey(quint32 keyCode, quint32 modifiers) {
  if (keyCode == kModifierOnlyKeyCode) {
    installModifierOnlyMonitors(modifiers);
    return true;
  }
  eventHandlerRef_ = connect(&registrar_, &HotkeyRegistrar::hotkeyEvent, this,
                             [this](HotkeyIdentity identity, HotkeyEventKind kind) {
                               handleHotkeyEvent(identity, kind);
                             });
  if (!eventHandlerRef_) return false;
  hotKeyRef_ = registrar_.registerHotkey(keyCode, modifiers, hotKeyID);
  if (!hotKeyRef_) {
    disconnect(eventHandlerRef_);
    eventHandlerRef_ = {};
    return false;
  }
  return true;
}

void HotkeyManager::unregister() {
  if (hotKeyRef_) {
    registrar_.unregisterHotkey(*hotKeyRef_);
    hotKeyRef_.reset();
  }
  if (eventHandlerRef_) {
    disconnect(eventHandlerRef_);
    eventHandlerRef_ = {};
  }
  standaloneLocalMonitor_.reset();
  standaloneGlobalMonitor_.reset();
  standaloneHeldModifiers_ = 0;
  standaloneChordCancelled_ = false;
}

bool HotkeyManager::handleHotkeyEvent(HotkeyIdentity identity, HotkeyEventKind kind) {
  // Another registration of this program (the conflict check's test) is not ours.
  if (!(identity == hotKeyID)) return false;
  if (kind == HotkeyEventKind::Pressed) {
    if (onHotkeyPressed) onHotkeyPressed();
  } else {
    if (onHotkeyReleased) onHotkeyReleased();
  }
  return true;
}

void HotkeyManager::installModifierOnlyMonitors(quint32 modifiers) {
  standaloneHeldModifiers_ = 0;
  standaloneChordCancelled_ = false;
  // Key-down too: an ordinary key pressed during the chord makes it a shortcut.
  const quint64 mask = kFlagsChangedMask | kKeyDownMask;
  QPointer<HotkeyManager> weak(this);
  standaloneLocalMonitor_ = monitors_.addLocalMonitor(mask, [weak, modifiers](const KeyEvent& event) {
    if (weak) weak->handleModifierOnlyFlagsChanged(event, modifiers);
    return true;
  });
  standaloneGlobalMonitor_ = monitors_.addGlobalMonitor(mask, [weak, modifiers](const KeyEvent& event) {
    if (weak) weak->handleModifierOnlyFlagsChanged(event, modifiers);
  });
}

void HotkeyManager::handleModifierOnlyFlagsChanged(const KeyEvent& event, quint32 requiredModifiers) {
  if (event.type == KeyEventType::KeyDown) {
    // Alt+Tab, Super+L or Shift for a capital is not the modifier-only hotkey.
    if (standaloneHeldModifiers_ != 0) standaloneChordCancelled_ = true;
    return;
  }
  if (event.type != KeyEventType::FlagsChanged) return;
  const quint32 m = carbonModifiers(event.modifierFlags);
  if (m != 0) {
    // X reports each modifier key on its own, so two keys are never pressed or
    // let go in one change. Taking only the latest held state, as on a system
    // that reports a chord at once, could never fire a two-modifier chord here
    // (Ctrl+Alt let go one key at a time last shows Ctrl or Alt alone). So the
    // chord is every modifier held since it began, and it fires when the last
    // one goes: Ctrl+Alt fires however it is released, and Alt+Shift never
    // fires an Alt hotkey.
    standaloneHeldModifiers_ |= m;
    return;
  }
  const bool fire = standaloneHeldModifiers_ == requiredModifiers && !standaloneChordCancelled_;
  standaloneHeldModifiers_ = 0;
  standaloneChordCancelled_ = false;
  if (fire) {
    if (onHotkeyPressed) onHotkeyPressed();
    if (onHotkeyReleased) onHotkeyReleased();
  }
}

void HotkeyManager::setRegistrationError(std::optional<QString> error) {
  registrationError_ = std::move(error);
  emit registrationErrorChanged();
}

quint32 HotkeyManager::fourCharCode(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  quint32 code = 0;
  for (int i = 0; i < bytes.size() && i < 4; ++i) code = code * 256 + quint8(bytes[i]);
  return code;
}

quint32 HotkeyManager::carbonModifiers(quint64 flags) {
  quint32 mask = 0;
  if (flags & keys::kFlagCommand) mask |= keys::kCarbonCommand;
  if (flags & keys::kFlagShift) mask |= keys::kCarbonShift;
  if (flags & keys::kFlagOption) mask |= keys::kCarbonOption;
  if (flags & keys::kFlagControl) mask |= keys::kCarbonControl;
  return mask;
}

QString HotkeyManager::keyName(quint32 keyCode) {
  if (keyCode == kModifierOnlyKeyCode) return QString();
  static const char16_t* const kMain[] = {
      u"A", u"S", u"D", u"F", u"H", u"G", u"Z", u"X", u"C", u"V", nullptr, u"B", u"Q", u"W", u"E", u"R", u"Y",
      u"T", u"1", u"2", u"3", u"4", u"6", u"5", u"=", u"9", u"7", u"-", u"8", u"0", u"]", u"O", u"U", u"[",
      u"I", u"P", u"\u21A9", u"L", u"J", u"'", u"K", u";", u"\\", u",", u"/", u"N", u"M", u".", u"\u21E5",
      u"Space", u"`", u"\u232B", nullptr, u"\u238B"};
  if (keyCode < std::size(kMain) && kMain[keyCode]) return QString::fromUtf16(kMain[keyCode]);
  struct Named {
    quint32 code;
    const char16_t* name;
  };
  static const Named kOthers[] = {
      {65, u"Keypad ."},  {67, u"Keypad *"},  {69, u"Keypad +"},  {71, u"Keypad Clear"},
      {75, u"Keypad /"},  {76, u"Keypad \u21A9"}, {78, u"Keypad -"}, {81, u"Keypad ="},
      {82, u"Keypad 0"},  {83, u"Keypad 1"},  {84, u"Keypad 2"},  {85, u"Keypad 3"},
      {86, u"Keypad 4"},  {87, u"Keypad 5"},  {88, u"Keypad 6"},  {89, u"Keypad 7"},
      {91, u"Keypad 8"},  {92, u"Keypad 9"},  {122, u"F1"},       {120, u"F2"},
      {99, u"F3"},        {118, u"F4"},       {96, u"F5"},        {97, u"F6"},
      {98, u"F7"},        {100, u"F8"},       {101, u"F9"},       {109, u"F10"},
      {103, u"F11"},      {111, u"F12"}};
  for (const Named& n : kOthers) {
    if (n.code == keyCode) return QString::fromUtf16(n.name);
  }
  return QStringLiteral("(%1)").arg(keyCode);
}

QString HotkeyManager::displayString(quint32 keyCode, quint32 modifiers) {
  // Linux desktops write "Ctrl+Alt+Space"; a modifier-only hotkey has no trailing "+".
  QStringList parts;
  if (modifiers & keys::kCarbonControl) parts.append(QStringLiteral("Ctrl"));
  if (modifiers & keys::kCarbonOption) parts.append(QStringLiteral("Alt"));
  if (modifiers & keys::kCarbonShift) parts.append(QStringLiteral("Shift"));
  if (modifiers & keys::kCarbonCommand) parts.append(QStringLiteral("Super"));
  if (keyCode != kModifierOnlyKeyCode) parts.append(keyName(keyCode));
  return parts.join(QLatin1Char('+'));
}

bool HotkeyManager::isTypingKey(quint32 keyCode) { return keyCode < 51 && keyCode != 10; }

}  // namespace gm
