// What the hotkey costs on the event loop: a registration (four checked grabs,
// each a round trip), installing and removing the raw-key monitor that each word
// lookup installs at its press and removes at dismissal (the raw events are
// selected while one exists: three round trips), and the helpers the capture
// views call per key.
// Needs an X display: run under scripts/headless.sh.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"
#include "lookup/HotkeyManager.h"
#include "platform/hotkey/GlobalKeyMonitor.h"
#include "platform/hotkey/X11HotkeyRegistrar.h"

using namespace gm;

static void BM_RegisterAndUnregister(benchmark::State& state) {
  X11HotkeyRegistrar registrar;
  if (!registrar.isAvailable()) {
    state.SkipWithError("no X display");
    return;
  }
  for (auto _ : state) {
    const auto handle = registrar.registerHotkey(40, 6144, HotkeyIdentity{1, 1});
    if (!handle) {
      state.SkipWithError("combination taken");
      return;
    }
    registrar.unregisterHotkey(*handle);
  }
}
BENCHMARK(BM_RegisterAndUnregister)->Unit(benchmark::kMicrosecond);

static void BM_InstallGlobalKeyMonitor(benchmark::State& state) {
  for (auto _ : state) {
    GlobalKeyMonitor monitor(kKeyUpMask | kFlagsChangedMask, [](const KeyEvent&) {});
    benchmark::DoNotOptimize(monitor.isActive());
  }
}
BENCHMARK(BM_InstallGlobalKeyMonitor)->Unit(benchmark::kMicrosecond);

static void BM_DisplayString(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(HotkeyManager::displayString(49, 6400));
}
BENCHMARK(BM_DisplayString);

GLOSSMERE_QT_BENCHMARK_MAIN(QGuiApplication)
