#include "platform/hotkey/LocalEventMonitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWindow>

#include "platform/hotkey/KeyCodes.h"
#include "platform/hotkey/KeyboardMap.h"

namespace gm {
namespace {

bool isQtModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return true;
    default:
      return false;
  }
}

// Events made inside the process (QTest, sendEvent helpers) carry no X keycode
// or state; the Qt key and modifiers stand in for them.
std::optional<quint32> carbonForQtKey(int key) {
  if (key >= 0x20 && key <= 0x7e) return keys::carbonKeyCodeForKeysym(quint32(key));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return keys::carbonKeyCodeForKeysym(0xffbe + quint32(key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Left: return keys::carbonKeyCodeForKeysym(0xff51);
    case Qt::Key_Up: return keys::carbonKeyCodeForKeysym(0xff52);
    case Qt::Key_Right: return keys::carbonKeyCodeForKeysym(0xff53);
    case Qt::Key_Down: return keys::carbonKeyCodeForKeysym(0xff54);
    case Qt::Key_Home: return keys::carbonKeyCodeForKeysym(0xff50);
    case Qt::Key_End: return keys::carbonKeyCodeForKeysym(0xff57);
    case Qt::Key_PageUp: return keys::carbonKeyCodeForKeysym(0xff55);
    case Qt::Key_PageDown: return keys::carbonKeyCodeForKeysym(0xff56);
    case Qt::Key_Delete: return keys::carbonKeyCodeForKeysym(0xffff);
    case Qt::Key_Help: return keys::carbonKeyCodeForKeysym(0xff6a);
    case Qt::Key_Escape: return keys::carbonKeyCodeForKeysym(0xff1b);
    case Qt::Key_Tab: return keys::carbonKeyCodeForKeysym(0xff09);
    case Qt::Key_Backspace: return keys::carbonKeyCodeForKeysym(0xff08);
    case Qt::Key_Return: return keys::carbonKeyCodeForKeysym(0xff0d);
    case Qt::Key_Enter: return keys::carbonKeyCodeForKeysym(0xff8d);
    default: return std::nullopt;
  }
}

// How the keyboard names a key that has no Carbon code: Qt's name of the key,
// else the text it types.
QString nameOfCodelessKey(const QKeyEvent* key) {
  if (key->key() != 0 && key->key() != Qt::Key_unknown) {
    const QString name = QKeySequence(key->key()).toString(QKeySequence::NativeText);
    if (!name.isEmpty()) return name;
  }
  return key->text().trimmed();
}

quint64 flagsFromQt(Qt::KeyboardModifiers modifiers) {
  quint64 flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= keys::kFlagShift;
  if (modifiers & Qt::ControlModifier) flags |= keys::kFlagControl;
  if (modifiers & Qt::AltModifier) flags |= keys::kFlagOption;
  if (modifiers & Qt::MetaModifier) flags |= keys::kFlagCommand;
  return flags;
}

quint64 ownFlagOfQtKey(int key) {
  switch (key) {
    case Qt::Key_Shift: return keys::kFlagShift;
    case Qt::Key_Control: return keys::kFlagControl;
    case Qt::Key_Alt: return keys::kFlagOption;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return keys::kFlagCommand;
    default: return 0;
  }
}

}  // namespace

LocalEventMonitor::LocalEventMonitor(quint64 mask, LocalKeyHandler handler, QObject* parent)
    : QObject(parent), mask_(mask), handler_(std::move(handler)) {
  if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
    map_ = std::make_unique<KeyboardMap>(x11->connection());
  }
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

LocalEventMonitor::~LocalEventMonitor() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool LocalEventMonitor::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  if ((t != QEvent::KeyPress && t != QEvent::KeyRelease) || !event->spontaneous() || !watched->isWindowType()) {
    return false;
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool down = t == QEvent::KeyPress;
  KeyEvent out;
  if (key->nativeScanCode() == 0) {
    // Not from the X server (X keycodes start at 8). Qt reports the modifiers
    // held before the event, as X does.
    out.isRepeat = key->isAutoRepeat();
    out.keyCode = carbonForQtKey(key->key());
    quint64 flags = flagsFromQt(key->modifiers());
    if (isQtModifierKey(key->key())) {
      const quint64 own = ownFlagOfQtKey(key->key());
      flags = down ? (flags | own) : (flags & ~own);
      out.type = KeyEventType::FlagsChanged;
    } else {
      out.type = down ? KeyEventType::KeyDown : KeyEventType::KeyUp;
    }
    out.modifierFlags = flags;
    if (!out.keyCode && out.type != KeyEventType::FlagsChanged) out.keyName = nameOfCodelessKey(key);
    if (!(mask_ & maskOf(out.type)) || !handler_) return false;
    return !handler_(out);
  }
  out.nativeKeycode = quint8(key->nativeScanCode());
  out.isRepeat = key->isAutoRepeat();
  // The X state of a key event is the one before it; a modifier key's own bit
  // is added or taken away so the flags describe the state after it.
  quint16 state = quint16(key->nativeModifiers());
  quint16 ownBits = 0;
  bool modifierKey = isQtModifierKey(key->key());
  if (map_) {
    out.keyCode = map_->carbonForKeycode(out.nativeKeycode);
    ownBits = map_->modifierBitsOf(out.nativeKeycode);
    modifierKey = modifierKey || ownBits != 0;
  }
  if (modifierKey) {
    // Toggles keep their state; only held modifiers follow the key.
    ownBits &= quint16(~(keys::kXLock | keys::kXMod2));
    state = down ? quint16(state | ownBits) : quint16(state & ~ownBits);
    out.type = KeyEventType::FlagsChanged;
  } else {
    out.type = down ? KeyEventType::KeyDown : KeyEventType::KeyUp;
  }
  out.modifierFlags = keys::appKitFlagsFromXState(state);
  if (!out.keyCode && out.type != KeyEventType::FlagsChanged) out.keyName = nameOfCodelessKey(key);
  if (!(mask_ & maskOf(out.type)) || !handler_) return false;
  return !handler_(out);
}

}  // namespace gm
