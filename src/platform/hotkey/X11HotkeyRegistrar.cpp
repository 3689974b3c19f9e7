/*
 * Grabs global hotkeys on the X root window and turns the key events they bring into pressed and
 * released signals. The constructor decides once whether there is an X connection; without one
 * each registration returns nothing. Registering translates the key, sends the grabs and files
 * them under a handle. The event filter then searches that same table for each key event and keeps
 * the held flag that pairs a press with its release.
 */
#include "platform/hotkey/X11HotkeyRegistrar.h"

#include <xcb/xcb.h>
// xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <QGuiApplication>
#include <array>
#include <cstdlib>

#include "platform/core/Session.h"
#include "platform/hotkey/KeyCodes.h"
#include "platform/hotkey/KeyboardMap.h"

namespace gm {
namespace {

// X matches a grab against the exact modifier state, so each hotkey is grabbed once per entry
// here; with NumLock on, only the entries holding Mod2 match.
constexpr std::array<quint16, 4> kToggleVariants{0, keys::kXLock, keys::kXMod2, keys::kXLock | keys::kXMod2};

// XKB must be negotiated on the connection before its other requests work. Without it a held key
// arrives as release and press pairs, which the filter would report as separate strokes.
void enableDetectableAutoRepeat(xcb_connection_t* c) {
  xcb_xkb_use_extension_reply_t* use =
      xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
  const bool supported = use && use->supported;
  std::free(use);
  if (!supported) return;
  std::free(xcb_xkb_per_client_flags_reply(
      c,
      xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                               XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
      nullptr));
}

}  // namespace

// The first call must come after the QGuiApplication exists, as the connection is looked up only
// in the constructor.
HotkeyRegistrar& HotkeyRegistrar::system() {
  // Never destroyed: the X server drops the grabs with the connection.
  static auto* registrar = new X11HotkeyRegistrar;
  return *registrar;
}

X11HotkeyRegistrar::X11HotkeyRegistrar(QObject* parent) : HotkeyRegistrar(parent) {
  if (!qGuiApp || isWaylandSession() || qGuiApp->platformName().startsWith("wayland")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  connection_ = x11->connection();
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  enableDetectableAutoRepeat(connection_);
  qGuiApp->installNativeEventFilter(this);
}

X11HotkeyRegistrar::~X11HotkeyRegistrar() {
  if (!connection_ || !QCoreApplication::instance()) return;
  QCoreApplication::instance()->removeNativeEventFilter(this);
  for (const Grab& g : std::as_const(grabs_)) ungrab(g);
  xcb_flush(connection_);
}

std::optional<HotkeyRegistrar::Handle> X11HotkeyRegistrar::registerHotkey(quint32 keyCode, quint32 modifiers,
                                                                          HotkeyIdentity identity) {
  if (!connection_ || keyCode == keys::kModifierOnlyKeyCode) return std::nullopt;
  const KeyboardMap map(connection_);
  const auto keycode = map.keycodeForCarbon(keyCode);
  if (!keycode) return std::nullopt;
  Grab grab{*keycode, keys::xModifiersFromCarbon(modifiers), identity, false};
  // A second grab of ours would silently replace the first rather than fail.
  for (const Grab& g : std::as_const(grabs_)) {
    if (g.keycode == grab.keycode && g.modifiers == grab.modifiers) return std::nullopt;
  }

  std::array<xcb_void_cookie_t, kToggleVariants.size()> cookies;
  for (size_t i = 0; i < kToggleVariants.size(); ++i) {
    // All four requests go out before the first check, so the wait for the server is one round
    // trip instead of four.
    cookies[i] = xcb_grab_key_checked(connection_, 0, root_, grab.modifiers | kToggleVariants[i], grab.keycode,
                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  }
  bool refused = false;  // BadAccess: another client holds one of the variants
  for (const xcb_void_cookie_t& cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
      refused = true;
      std::free(error);
    }
  }
  // One refusal undoes all four, since the granted variants would otherwise stay grabbed with no
  // handle to release them.
  if (refused) {
    ungrab(grab);
    xcb_flush(connection_);
    return std::nullopt;
  }
  const Handle handle = nextHandle_++;
  grabs_.insert(handle, grab);
  return handle;
}

void X11HotkeyRegistrar::unregisterHotkey(Handle handle) {
  const auto it = grabs_.constFind(handle);
  if (it == grabs_.cend() || !connection_) return;
  // Runs before the erase, which would leave the iterator's entry dangling. A key held at this
  // moment gets no Released signal.
  ungrab(*it);
  grabs_.erase(it);
  xcb_flush(connection_);
}

void X11HotkeyRegistrar::ungrab(const Grab& grab) {
  // Only this client's own grabs are released; another's stay untouched.
  for (quint16 variant : kToggleVariants) {
    xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | variant);
  }
}

bool X11HotkeyRegistrar::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The top bit marks events sent by a client with SendEvent; 0x82 becomes 2, a key press.
  const uint8_t type = event->response_type & 0x7f;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
    Grab& g = *it;
    if (g.keycode != key->detail) continue;
    if (type == XCB_KEY_PRESS) {
      // Several hotkeys may share a keycode, so a modifier mismatch moves on to the next grab.
      if ((key->state & keys::kXSignificantModifiers) != g.modifiers) continue;
      // With detectable auto-repeat a held key repeats its press only.
      if (g.held) return true;
      g.held = true;
      // Copied, with held already set, because a slot may unregister this hotkey and leave g
      // dangling; nothing touches g after the emit.
      const HotkeyIdentity identity = g.identity;
      emit hotkeyEvent(identity, HotkeyEventKind::Pressed);
      return true;
    }
    // The modifiers are often let go first, so the release matches the key alone.
    if (!g.held) continue;
    g.held = false;
    const HotkeyIdentity identity = g.identity;
    emit hotkeyEvent(identity, HotkeyEventKind::Released);
    return true;
  }
  return false;
}

}  // namespace gm
