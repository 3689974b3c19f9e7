/*
 * Acts as a second X client for the hotkey tests: it holds grabs that compete with the
 * application's, types through XTest and switches NumLock. Key codes come in as Carbon codes and
 * are translated by a KeyboardMap built on the same connection. Requests are merely queued when
 * issued, so grabs, taps and the destructor's release each wait for an answer before they return.
 */
#include "XTestSupport.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <cstdlib>

#include "TestEnv.h"
#include "platform/hotkey/KeyCodes.h"
#include "platform/hotkey/KeyboardMap.h"

namespace gm::test {

bool xdotool(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  // Also false when xdotool could not be started, so a missing program fails the caller's
  // assertion.
  if (!p.waitForFinished(10000)) return false;
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void syncWithServer(xcb_connection_t* connection) {
  // The focus itself is of no interest: the server answers a connection's requests in order, so
  // this reply proves the earlier ones were processed.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

OtherXClient::OtherXClient() { connection_ = xcb_connect(nullptr, nullptr); }

OtherXClient::~OtherXClient() {
  // The server drops a closed connection's grabs whenever it notices the close;
  // released here and answered, they are gone before the next request of anyone.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  xcb_ungrab_key(connection_, XCB_GRAB_ANY, root, XCB_MOD_MASK_ANY);
  syncWithServer(connection_);
  xcb_disconnect(connection_);
}

bool OtherXClient::grab(quint32 carbonKeyCode, quint32 carbonMask) {
  // The application's grabs and ungrabs go out on its own connection, which the
  // server may read after this one: a reply on it means they have been handled.
  if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
    if (x11->connection()) syncWithServer(x11->connection());
  }
  const KeyboardMap map(connection_);
  const auto keycode = map.keycodeForCarbon(carbonKeyCode);
  if (!keycode) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  const quint16 mods = keys::xModifiersFromCarbon(carbonMask);
  bool ok = true;
  // A grab matches the modifier state exactly, Lock and Mod2 included. Mask 6144 becomes
  // Control+Mod1, grabbed plain, with Lock, with Mod2 and with both.
  for (quint16 v : {quint16(0), keys::kXLock, keys::kXMod2, quint16(keys::kXLock | keys::kXMod2)}) {
    auto cookie = xcb_grab_key_checked(connection_, 0, root, mods | v, *keycode, XCB_GRAB_MODE_ASYNC,
                                       XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* e = xcb_request_check(connection_, cookie)) {
      // One refused variant makes the result false, but the loop goes on and the variants granted
      // stay held until destruction.
      ok = false;
      std::free(e);
    }
  }
  return ok;
}

bool OtherXClient::tap(const QList<quint32>& carbonKeyCodes) {
  const KeyboardMap map(connection_);
  for (quint32 code : carbonKeyCodes) {
    const auto keycode = map.keycodeForCarbon(code);
    if (!keycode) return false;
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, *keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  syncWithServer(connection_);
  return true;
}

bool OtherXClient::numLockOn() {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root), nullptr);
  // A missing reply counts as off.
  const bool on = r && (r->mask & keys::kXMod2);
  std::free(r);
  return on;
}

void OtherXClient::setNumLock(bool on) {
  // The key toggles, so it is pressed only when the state differs.
  if (numLockOn() != on) xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
  waitUntil([&] { return numLockOn() == on; });
}

}  // namespace gm::test
