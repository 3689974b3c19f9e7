/*
 * Tracks whether a client owns the compositing manager selection of the X screen. The constructor
 * reads the owner once, then subscribes to ownership changes through XFixes. A socket notifier
 * calls drain() when the connection has data; drain() asks the server for the owner again and
 * emits the signal only when the answer differs from the stored state. The notifier needs the
 * event loop of the thread that created the object.
 */
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <memory>

#include "platform/core/Log.h"
#include "platform/panels/CompositingManager.h"

namespace gm::panels {
namespace {

// Follows the selection on a connection of its own, so that its XFixes events
// never pass through Qt's event handling.
class XcbCompositingManager final : public CompositingManager {
 public:
  XcbCompositingManager() {
    // Returning here leaves no connection and the state active. A first use before the application
    // object exists ends the same way, and nothing tries again later.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    int screen = 0;
    connection_ = xcb_connect(nullptr, &screen);
    if (!connection_ || xcb_connection_has_error(connection_)) {
      logLine(QStringLiteral("[CompositingManager] Compositing manager watch: no X display"));
      return;
    }
    // For screen 0 the atom is _NET_WM_CM_S0. The screen number is the one xcb_connect took from
    // the display name.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    auto* atomReply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(name.size()), name.constData()), nullptr);
    selection_ = atomReply ? atomReply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atomReply);
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to that screen's root window. If rem runs out there is no such screen, and roots.data
    // must not be read.
    for (int i = 0; i < screen && roots.rem; ++i) xcb_screen_next(&roots);
    if (selection_ == XCB_ATOM_NONE || !roots.rem) return;
    active_ = queryOwner();

    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    // XFixes expects the client to negotiate a version before its other requests, so this call is
    // needed although the numbers in the reply are not used.
    auto* version = ext && ext->present ? xcb_xfixes_query_version_reply(
                                              connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr)
                                        : nullptr;
    if (!version) {
      // Without XFixes the state is read once and not followed.
      logLine(QStringLiteral("[CompositingManager] Compositing manager watch: the X server has no XFixes extension"));
      return;
    }
    std::free(version);
    // The server assigns extension event numbers at run time; drain() adds the selection event's
    // offset to this base.
    xfixesEvent_ = ext->first_event;
    // A manager can go by handing over the selection, destroying its window or closing its
    // connection. Each is a separate event kind, so all three are requested.
    xcb_xfixes_select_selection_input(connection_, roots.data->root, selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // xcb only queues requests; unflushed, the subscription might not reach the server while the
    // notifier waits.
    xcb_flush(connection_);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    // A reply may have brought events in with it: read them now.
    drain();
  }

  ~XcbCompositingManager() override {
    // The notifier goes first because it watches the descriptor that disconnecting closes.
    notifier_.reset();
    if (connection_) xcb_disconnect(connection_);
  }

  bool isActive() const override { return active_; }

 private:
  // Costs a round trip to the server. A failed reply counts as no owner.
  bool queryOwner() {
    auto* r = xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr);
    const bool owned = r && r->owner != XCB_WINDOW_NONE;
    std::free(r);
    return owned;
  }

  void drain() {
    bool changed = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
      // The top bit only marks events sent by another client, so it is masked off. Several notices
      // in one batch lead to a single owner query.
      if ((e->response_type & 0x7f) == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) changed = true;
      std::free(e);
    }
    if (xcb_connection_has_error(connection_)) {
      // A dead connection's descriptor stays readable and would wake the event loop again and
      // again. The last known state is kept.
      notifier_->setEnabled(false);
      return;
    }
    if (!changed) return;
    // The event's owner field may already be stale: ask the server.
    const bool now = queryOwner();
    if (now == active_) return;
    // Stored before the signal, so a slot that calls isActive() sees the new value.
    active_ = now;
    emit activeChanged(active_);
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
  uint8_t xfixesEvent_ = 0;
  // Off X11, or when the display cannot be read, keep the composited look.
  bool active_ = true;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

CompositingManager& CompositingManager::shared() {
  // Held by pointer and not deleted, so no static destructor touches the notifier after the
  // application object has gone.
  static auto* watch = new XcbCompositingManager;
  return *watch;
}

}  // namespace gm::panels
