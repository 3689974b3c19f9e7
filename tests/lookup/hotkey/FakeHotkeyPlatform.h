/*
 * Replaces the system's hotkey and keyboard services with in-memory fakes that a test drives by
 * hand. A registration request passes through the attempts log, the taken set and the active map,
 * and yields a handle or nullopt. A monitor request leaves a shared record in a list, and play()
 * later feeds events to the handlers stored there while their tokens exist.
 */
#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <utility>

#include "platform/hotkey/HotkeyRegistrar.h"
#include "platform/hotkey/KeyEvent.h"

namespace gm::test {

// Grants any combination not marked taken; one program can hold a combination once.
class FakeHotkeyRegistrar : public HotkeyRegistrar {
 public:
  struct Registration {
    quint32 keyCode, modifiers;
    HotkeyIdentity identity;
  };
  QSet<std::pair<quint32, quint32>> taken;
  QMap<Handle, Registration> active;
  QList<Registration> attempts;
  Handle next = 1;

  std::optional<Handle> registerHotkey(quint32 keyCode, quint32 modifiers, HotkeyIdentity identity) override {
    // Logged before either refusal, so attempts also counts requests that fail.
    attempts.append({keyCode, modifiers, identity});
    if (taken.contains({keyCode, modifiers})) return std::nullopt;
    for (const Registration& r : std::as_const(active)) {
      if (r.keyCode == keyCode && r.modifiers == modifiers) return std::nullopt;
    }
    active.insert(next, {keyCode, modifiers, identity});
    // A refusal uses up no number, and a removed handle is not given out again.
    return next++;
  }
  void unregisterHotkey(Handle handle) override { active.remove(handle); }

  // Emits without looking in active, so a test can send an event after unregistering and see
  // whether the receiver still listens.
  void press(HotkeyIdentity id) { emit hotkeyEvent(id, HotkeyEventKind::Pressed); }
  void release(HotkeyIdentity id) { emit hotkeyEvent(id, HotkeyEventKind::Released); }
};

// Hands out monitor tokens and keeps their handlers, so a test can play events.
class FakeKeyEventMonitors : public KeyEventMonitors {
 public:
  struct Installed {
    quint64 mask;
    GlobalKeyHandler global;
    LocalKeyHandler local;
    bool alive = true;
  };
  // Shared with the tokens, so a record can still be read after its token is gone.
  QList<std::shared_ptr<Installed>> installed;

  class Token : public KeyEventMonitor {
   public:
    explicit Token(std::shared_ptr<Installed> i) : i_(std::move(i)) {}
    ~Token() override { i_->alive = false; }

   private:
    std::shared_ptr<Installed> i_;
  };

  std::unique_ptr<KeyEventMonitor> addGlobalMonitor(quint64 mask, GlobalKeyHandler handler) override {
    installed.append(std::make_shared<Installed>(Installed{mask, std::move(handler), {}}));
    return std::make_unique<Token>(installed.last());
  }
  std::unique_ptr<KeyEventMonitor> addLocalMonitor(quint64 mask, LocalKeyHandler handler) override {
    installed.append(std::make_shared<Installed>(Installed{mask, {}, std::move(handler)}));
    return std::make_unique<Token>(installed.last());
  }

  int aliveCount() const {
    int n = 0;
    for (const auto& i : installed) n += i->alive;
    return n;
  }
  // Delivers to the live global monitors, or the local ones.
  void play(const KeyEvent& e, bool local = false) {
    for (const auto& i : installed) {
      // A monitor gets an event only if its mask has the bit for that event type.
      if (!i->alive || !(i->mask & maskOf(e.type))) continue;
      if (local && i->local) i->local(e);
      if (!local && i->global) i->global(e);
    }
  }
};

}  // namespace gm::test
