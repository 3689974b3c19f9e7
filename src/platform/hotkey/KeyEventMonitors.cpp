/*
 * Provides the process-wide factory that wraps a mask and a handler in a new global or local
 * monitor. The caller owns the result, and destroying it ends the watch.
 */
#include "platform/hotkey/GlobalKeyMonitor.h"
#include "platform/hotkey/KeyEvent.h"
#include "platform/hotkey/LocalEventMonitor.h"

namespace gm {
namespace {

class SystemKeyEventMonitors final : public KeyEventMonitors {
 public:
  std::unique_ptr<KeyEventMonitor> addGlobalMonitor(quint64 mask, GlobalKeyHandler handler) override {
    return std::make_unique<GlobalKeyMonitor>(mask, std::move(handler));
  }
  std::unique_ptr<KeyEventMonitor> addLocalMonitor(quint64 mask, LocalKeyHandler handler) override {
    return std::make_unique<LocalEventMonitor>(mask, std::move(handler));
  }
};

}  // namespace

KeyEventMonitors& KeyEventMonitors::system() {
  // Created on the first call; it holds no state.
  static SystemKeyEventMonitors monitors;
  return monitors;
}

}  // namespace gm
