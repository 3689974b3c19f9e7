// The frontmost application's name, as every word lookup reads it: X11 property
// round trips plus the (cached) desktop-entry match. Needs an X display
// (run under scripts/headless.sh).
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/workspace/Workspace.h"

using namespace gm;

namespace {

// Times finding the frontmost application's name and, separately, parsing one desktop entry. The
// first benchmark sets up a window and the root property naming it over its own connection, then
// reads the name through Workspace; the second works on a fixed text. main creates the application
// object before either runs.
void BM_FrontmostApplicationName(benchmark::State& state) {
  // Another client's window, made active as a window manager would.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  // Two strings in one array, instance then class. sizeof counts both terminators, 6 + 11 = 17
  // bytes, where strlen would stop at 5.
  const char wmClass[] = "probe\0BenchProbe";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, r->atom, XCB_ATOM_WINDOW, 32, 1, &w);
  free(r);
  // The focus is not used: waiting for this reply ensures the server has handled the requests
  // before it, so another connection sees the properties.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  for (auto _ : state) {
    auto name = Workspace::frontmostApplicationName();
    if (!name) {
      state.SkipWithError("no name");
      break;
    }
    benchmark::DoNotOptimize(name);
  }
  xcb_disconnect(c);
}
BENCHMARK(BM_FrontmostApplicationName)->Unit(benchmark::kMicrosecond);

void BM_ParseDesktopEntry(benchmark::State& state) {
  const QByteArray entry =
      "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\nName[fr]=Éditeur de texte\n"
      "Comment=Edit text files\nExec=gnome-text-editor %U\nIcon=org.gnome.TextEditor\nStartupWMClass=gnome-text-editor\n"
      "Categories=GNOME;GTK;Utility;TextEditor;\nMimeType=text/plain;\n\n[Desktop Action new-window]\nName=New Window\n";
  for (auto _ : state) benchmark::DoNotOptimize(parseDesktopEntry("org.gnome.TextEditor", entry, "de_DE"));
}
BENCHMARK(BM_ParseDesktopEntry)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the application object, whose constructor chooses the platform plugin.
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
