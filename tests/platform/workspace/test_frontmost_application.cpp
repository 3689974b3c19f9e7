// The frontmost application read from a real window on the test display. There
// is no window manager here, so the test sets _NET_ACTIVE_WINDOW on the root
// itself, as a window manager does when a window is activated.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "TestEnv.h"
#include "platform/workspace/Workspace.h"

using namespace gm;

namespace {

// A client of its own on the display, like another application.
class OtherClient {
 public:
  // Null arguments make xcb take the display from the DISPLAY variable. The two atoms are resolved
  // once here because the methods below need them for each property they set.
  OtherClient() {
    c_ = xcb_connect(nullptr, nullptr);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    active_ = atom("_NET_ACTIVE_WINDOW");
    pid_ = atom("_NET_WM_PID");
  }
  // The active-window property sits on the root, so it would outlive this connection and be seen
  // by the next case. The round trip makes sure the server has handled the deletion before the
  // connection closes; the server then destroys the client's windows itself.
  ~OtherClient() {
    xcb_delete_property(c_, screen_->root, active_);
    sync();
    xcb_disconnect(c_);
  }
  bool ok() const { return !xcb_connection_has_error(c_) && screen_; }

  // Creates and maps a window that lives as long as this connection. A null klass leaves WM_CLASS
  // unset, while an empty but non-null one still writes the property, which is how the "instance
  // only" case gets a class property with an empty second part.
  xcb_window_t window(const QByteArray& instance, const QByteArray& klass, std::optional<quint32> pid) {
    const xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen_->root, 10, 10, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    if (!klass.isNull()) {
      // WM_CLASS is two NUL-terminated strings in one property, instance first. For "probe" and
      // "GlossmereProbe" that is 5 + 1 + 14 + 1 = 21 bytes, and size() counts the embedded NULs.
      const QByteArray value = instance + '\0' + klass + '\0';
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, value.size(),
                          value.constData());
    }
    if (pid) xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, pid_, XCB_ATOM_CARDINAL, 32, 1, &*pid);
    xcb_map_window(c_, w);
    sync();
    return w;
  }
  // The property's data is a one-element array of 32-bit window ids, hence the address of w.
  // Without the round trip, a reader on another connection could be served before the change.
  void activate(xcb_window_t w) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, screen_->root, active_, XCB_ATOM_WINDOW, 32, 1, &w);
    sync();
  }
  // Removes the property altogether, which differs from activate(XCB_WINDOW_NONE), where it stays
  // and holds zero.
  void clearActive() {
    xcb_delete_property(c_, screen_->root, active_);
    sync();
  }

 private:
  xcb_atom_t atom(const char* name) {
    // The 0 means the atom is created when no client has interned it yet, so this also works on a
    // bare server. The reply belongs to the caller and has to be freed.
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(r);
    return a;
  }
  // A round trip: everything sent before is in effect on the server.
  void sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  xcb_connection_t* c_;
  // Points into the connection's setup data, so it is valid only until c_ is disconnected.
  xcb_screen_t* screen_;
  xcb_atom_t active_, pid_;
};

// The body is appended to a fixed group header and type, so it holds just the keys that differ.
// The file is flushed and closed when f goes out of scope, before the caller reads the entries.
void writeEntry(const QString& dataHome, const QString& id, const QByteArray& body) {
  QDir().mkpath(dataHome + "/applications");
  QFile f(dataHome + "/applications/" + id + ".desktop");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Desktop Entry]\nType=Application\n" + body);
}

}  // namespace

TEST(FrontmostApplication, ActiveWindowIsNamedByItsDesktopEntryElseItsClass) {
  // The process case passes this test's own pid, so the program behind the window is the test
  // binary, and the Exec line must carry its file name.
  const QString self = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).fileName();
  struct Case {
    const char* what;
    QByteArray entryId, entryBody;
    QByteArray instance, klass;
    bool withPid;
    QString expected;
  };
  // The process case uses a class that its entry does not mention, which leaves the pid as the
  // only link between window and entry.
  const Case cases[] = {
      {"no entry: the class", "", "", "probe", "GlossmereProbe", false, "GlossmereProbe"},
      {"by StartupWMClass", "reader", "Name=Probe Reader\nStartupWMClass=GlossmereProbe\n", "probe",
       "GlossmereProbe", false, "Probe Reader"},
      {"by desktop id", "org.example.GlossmereProbe", "Name=Probe by Id\n", "probe", "GlossmereProbe", false,
       "Probe by Id"},
      {"by the window's process", "selftest", "Name=Probe by Program\nExec=/opt/bin/" + self.toUtf8() + " %U\n",
       "other", "Unmatched", true, "Probe by Program"},
      {"hidden entry is skipped", "glossmereprobe", "Name=Gone\nHidden=true\n", "probe", "GlossmereProbe", false,
       "GlossmereProbe"},
      {"instance only", "", "", "lonely", "", false, "lonely"},
  };
  for (const Case& c : cases) {
    // A new home for each case keeps one case's entry from naming the next case's window.
    test::ScopedHome home;
    if (!c.entryId.isEmpty()) writeEntry(home.dataHome(), c.entryId, c.entryBody);
    OtherClient other;
    ASSERT_TRUE(other.ok());
    const auto w = other.window(c.instance, c.klass,
                                c.withPid ? std::optional<quint32>(getpid()) : std::nullopt);
    other.activate(w);
    EXPECT_EQ(Workspace::frontmostApplicationName().value_or("<none>"), c.expected) << c.what;
  }
}

TEST(FrontmostApplication, NoActiveWindowOrNothingToNameItByGivesNone) {
  OtherClient other;
  ASSERT_TRUE(other.ok());
  other.clearActive();
  EXPECT_EQ(Workspace::frontmostApplicationName(), std::nullopt);
  // The property exists here but names no window.
  other.activate(XCB_WINDOW_NONE);
  EXPECT_EQ(Workspace::frontmostApplicationName(), std::nullopt);
  other.activate(other.window(QByteArray(), QByteArray(), std::nullopt));  // no WM_CLASS, no pid
  EXPECT_EQ(Workspace::frontmostApplicationName(), std::nullopt);
  // A window that no longer exists.
  other.activate(0x3fffff);
  EXPECT_EQ(Workspace::frontmostApplicationName(), std::nullopt);
}
