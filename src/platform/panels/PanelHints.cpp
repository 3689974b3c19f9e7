#include "platform/panels/PanelHints.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <xcb/xcb.h>

namespace gm::panels {
namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(r);
  return a;
}

}  // namespace

void showOnAllDesktops(QWindow* window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!window || !x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  const xcb_window_t w = xcb_window_t(window->winId());
  // Interned once: the round trip would otherwise come with every press.
  static xcb_connection_t* internedOn = nullptr;
  static xcb_atom_t desktop = XCB_ATOM_NONE;
  if (internedOn != c) {
    desktop = atom(c, "_NET_WM_DESKTOP");
    internedOn = c;
  }
  if (desktop == XCB_ATOM_NONE) return;
  // EWMH: 0xFFFFFFFF is "all desktops". The property serves a window manager
  // that reads it at map time; the message moves an already managed window.
  const uint32_t all = 0xFFFFFFFFu;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_client_message_event_t ev;
  std::memset(&ev, 0, sizeof ev);
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = w;
  ev.type = desktop;
  ev.data.data32[0] = all;
  ev.data.data32[1] = 1;  // from a normal application
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
}

}  // namespace gm::panels

namespace gm::panels {

void flushToDisplay() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 && x11->connection()) xcb_flush(x11->connection());
}

}  // namespace gm::panels
