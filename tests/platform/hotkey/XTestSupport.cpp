/*
 * Acts on the X server from outside the code under test: xdotool runs as a separate process to
 * send keys, and OtherXClient holds grabs on a connection of its own. The server ties grabs to
 * that connection, so they end when the destructor disconnects.
 */
#include "XTestSupport.h"

#include <xcb/xcb.h>

#include <QProcess>
#include <cstdlib>

#include "TestEnv.h"
#include "platform/hotkey/KeyCodes.h"
#include "platform/hotkey/KeyboardMap.h"

namespace gm::test {

bool xdotool(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  if (!p.waitForFinished(10000)) return false;
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

OtherXClient::OtherXClient() { connection_ = xcb_connect(nullptr, nullptr); }

OtherXClient::~OtherXClient() { xcb_disconnect(connection_); }

bool OtherXClient::grab(quint32 carbonKeyCode, quint32 carbonMask) {
  const KeyboardMap map(connection_);
  const auto keycode = map.keycodeForCarbon(carbonKeyCode);
  if (!keycode) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  const quint16 mods = keys::xModifiersFromCarbon(carbonMask);
  bool ok = true;
  // X matches a grab's modifiers exactly, so each Lock and NumLock state needs its own grab. If
  // one is refused, the others stay held although the result is false.
  for (quint16 v : {quint16(0), keys::kXLock, keys::kXMod2, quint16(keys::kXLock | keys::kXMod2)}) {
    auto cookie = xcb_grab_key_checked(connection_, 0, root, mods | v, *keycode, XCB_GRAB_MODE_ASYNC,
                                       XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* e = xcb_request_check(connection_, cookie)) {
      ok = false;
      std::free(e);
    }
  }
  return ok;
}

bool OtherXClient::numLockOn() {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root), nullptr);
  const bool on = r && (r->mask & keys::kXMod2);
  std::free(r);
  return on;
}

// The key toggles, so it is sent only when the state differs.
void OtherXClient::setNumLock(bool on) {
  if (numLockOn() != on) xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
  waitUntil([&] { return numLockOn() == on; });
}

}  // namespace gm::test
