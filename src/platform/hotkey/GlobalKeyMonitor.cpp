#include "platform/hotkey/GlobalKeyMonitor.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <bitset>
#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/hotkey/KeyCodes.h"
#include "platform/hotkey/KeyboardMap.h"

namespace gm {
namespace detail {

class RawKeySource : public std::enable_shared_from_this<RawKeySource> {
 public:
  RawKeySource();
  ~RawKeySource();

  static std::shared_ptr<RawKeySource> acquire();

  bool isActive() const { return active_; }
  void add(GlobalKeyMonitor* m);
  void remove(GlobalKeyMonitor* m);

  static quint64 rawEventsRead() { return rawEventsRead_; }

 private:
  bool open();
  bool selectRawKeys(bool on);
  void readHeldKeys();
  void drain();
  void handle(xcb_generic_event_t* event);
  void keyChanged(quint8 keycode, bool down);
  quint64 heldFlags() const;
  void dispatch(const KeyEvent& event);

  xcb_connection_t* connection_ = nullptr;
  std::unique_ptr<KeyboardMap> map_;
  std::unique_ptr<QSocketNotifier> notifier_;
  quint8 xiOpcode_ = 0;
  bool active_ = false;
  // Raw key events are selected exactly while a monitor exists.
  bool selected_ = false;
  std::bitset<256> held_;
  QList<GlobalKeyMonitor*> monitors_;
  static inline quint64 rawEventsRead_ = 0;
};

RawKeySource::RawKeySource() { active_ = open(); }

RawKeySource::~RawKeySource() {
  // The last monitor may go from inside a handler, that is from the notifier's
  // own signal: let Qt delete it once that has returned.
  if (notifier_) {
    // Deletion comes later than the disconnect below, so the notifier must already be silent: its
    // slot captures this, and its descriptor is about to close.
    notifier_->setEnabled(false);
    notifier_->disconnect();
    notifier_.release()->deleteLater();
  }
  // The map's symbols were allocated on this connection, so they are freed before it closes.
  map_.reset();
  if (connection_) xcb_disconnect(connection_);
}

std::shared_ptr<RawKeySource> RawKeySource::acquire() {
  // The connection is kept for the process once open: every hotkey press
  // installs a release watch, and a new X connection for each would cost more
  // than the watch itself. The keys are read only while a monitor exists.
  static std::shared_ptr<RawKeySource> kept;
  if (kept) return kept;
  auto fresh = std::make_shared<RawKeySource>();
  // A source that failed to open is not kept, so the next monitor tries again.
  if (fresh->isActive()) kept = fresh;
  return fresh;
}

bool RawKeySource::open() {
  connection_ = xcb_connect(nullptr, nullptr);
  if (!connection_ || xcb_connection_has_error(connection_)) {
    logLine(QStringLiteral("[GlobalKeyMonitor] no X display"));
    return false;
  }
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &xcb_input_id);
  if (!ext || !ext->present) {
    logLine(QStringLiteral("[GlobalKeyMonitor] the X server has no XInput extension"));
    return false;
  }
  xiOpcode_ = ext->major_opcode;
  xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
      connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr);
  const bool recent = version && (version->major_version > 2 ||
                                  (version->major_version == 2 && version->minor_version >= 2));
  std::free(version);
  if (!recent) {
    logLine(QStringLiteral("[GlobalKeyMonitor] the X server lacks XInput 2.2"));
    return false;
  }

  if (!selectRawKeys(true)) return false;
  map_ = std::make_unique<KeyboardMap>(connection_);
  // Selected first, then read: a key let go in between is reported, not lost.
  readHeldKeys();

  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
  drain();
  return true;
}

bool RawKeySource::selectRawKeys(bool on) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE) : 0u};
  // Checked, so the server has applied it on return: no key typed after a
  // deselection reaches this process.
  xcb_generic_error_t* error =
      xcb_request_check(connection_, xcb_input_xi_select_events_checked(connection_, screen->root, 1, &mask.head));
  if (error) {
    logLine(QStringLiteral("[GlobalKeyMonitor] %1 raw key events failed (X error %2)")
                .arg(on ? QStringLiteral("selecting") : QStringLiteral("deselecting"))
                .arg(error->error_code));
    std::free(error);
    return false;
  }
  selected_ = on;
  return true;
}

void RawKeySource::add(GlobalKeyMonitor* m) {
  monitors_.append(m);
  if (selected_ || !active_ || xcb_connection_has_error(connection_)) return;
  // Nothing was read while no monitor existed: select, then read what is held
  // now (after the stale events queued before the deselection were dropped).
  if (!selectRawKeys(true)) return;
  readHeldKeys();
  drain();
}

void RawKeySource::remove(GlobalKeyMonitor* m) {
  monitors_.removeAll(m);
  if (!monitors_.isEmpty() || !selected_ || xcb_connection_has_error(connection_)) return;
  // Between lookups the session's keys are none of this process's business.
  selectRawKeys(false);
  // What came before the deselection is read now, so none of it is taken for
  // news at the next selection.
  drain();
}

void RawKeySource::readHeldKeys() {
  held_.reset();
  xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr);
  // Without a reply no key counts as held.
  if (!keymap) return;
  for (int code = 8; code < 256; ++code) {
    // The keymap is one bit per keycode, eight to a byte: keycode 38 is bit 6 of byte 4.
    if (keymap->keys[code / 8] & (1 << (code % 8))) held_.set(code);
  }
  std::free(keymap);
}

void RawKeySource::drain() {
  // Handlers may drop the last monitor; stay alive until this pass is done.
  const std::shared_ptr<RawKeySource> keep = weak_from_this().lock();
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    handle(event);
    std::free(event);
  }
  // xcb_poll_for_event returns null for an empty queue and for a broken connection alike, so the
  // two are told apart here. The notifier is switched off because a closed socket stays readable
  // and would fire without end.
  if (xcb_connection_has_error(connection_) && notifier_) {
    logLine(QStringLiteral("[GlobalKeyMonitor] the X connection was lost"));
    notifier_->setEnabled(false);
    active_ = false;
  }
}

void RawKeySource::handle(xcb_generic_event_t* event) {
  const uint8_t type = event->response_type & 0x7f;
  if (type == XCB_MAPPING_NOTIFY) {
    map_->reload();
    return;
  }
  if (type != XCB_GE_GENERIC) return;
  auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
  if (ge->extension != xiOpcode_) return;
  if (ge->event_type != XCB_INPUT_RAW_KEY_PRESS && ge->event_type != XCB_INPUT_RAW_KEY_RELEASE) return;
  auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
  ++rawEventsRead_;
  if (raw->detail > 255) return;
  keyChanged(quint8(raw->detail), ge->event_type == XCB_INPUT_RAW_KEY_PRESS);
}

// Combines the bits of all held keys, so letting go of one Shift key while the other is down keeps
// the Shift flag.
quint64 RawKeySource::heldFlags() const {
  quint16 state = 0;
  for (int code = 8; code < 256; ++code) {
    if (held_.test(code)) state |= map_->modifierBitsOf(quint8(code));
  }
  // Caps Lock and Num Lock are toggles: holding their key says nothing.
  state &= quint16(~(keys::kXLock | keys::kXMod2));
  return keys::appKitFlagsFromXState(state);
}

void RawKeySource::keyChanged(quint8 keycode, bool down) {
  KeyEvent event;
  event.nativeKeycode = keycode;
  event.keyCode = map_->carbonForKeycode(keycode);
  const bool wasHeld = held_.test(keycode);
  // Set after wasHeld is read and before heldFlags() runs: a modifier's press then includes its
  // own flag, and its release no longer does.
  held_.set(keycode, down);
  if (map_->isModifierKey(keycode)) {
    // Some senders repeat a modifier's release; one change is one event.
    if (wasHeld == down) return;
    event.type = KeyEventType::FlagsChanged;
  } else {
    event.type = down ? KeyEventType::KeyDown : KeyEventType::KeyUp;
  }
  event.modifierFlags = heldFlags();
  dispatch(event);
}

void RawKeySource::dispatch(const KeyEvent& event) {
  // A handler may remove any monitor, its own included.
  QList<QPointer<GlobalKeyMonitor>> targets;
  // Works on a copy, since a handler may change monitors_ during the loop. A monitor added by a
  // handler is not in the copy and first sees the next event.
  for (GlobalKeyMonitor* m : monitors_) targets.append(m);
  for (const QPointer<GlobalKeyMonitor>& m : targets) {
    if (m && monitors_.contains(m.data())) m->deliver(event);
  }
}

}  // namespace detail

GlobalKeyMonitor::GlobalKeyMonitor(quint64 mask, GlobalKeyHandler handler, QObject* parent)
    : QObject(parent), mask_(mask), handler_(std::move(handler)), source_(detail::RawKeySource::acquire()) {
  source_->add(this);
}

// Runs before source_ is released, so the source is still alive here.
GlobalKeyMonitor::~GlobalKeyMonitor() { source_->remove(this); }

bool GlobalKeyMonitor::isActive() const { return source_->isActive(); }

quint64 GlobalKeyMonitor::rawKeyEventsRead() { return detail::RawKeySource::rawEventsRead(); }

// With mask 0x1800 a KeyUp or FlagsChanged passes, while a KeyDown (0x400) is dropped. An empty
// handler is skipped.
void GlobalKeyMonitor::deliver(const KeyEvent& event) {
  if ((mask_ & maskOf(event.type)) && handler_) handler_(event);
}

}  // namespace gm
