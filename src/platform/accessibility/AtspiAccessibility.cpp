// AT-SPI 2 implementation of the accessibility elements.
//
// Calls into libatspi are synchronous D-Bus round trips of a few milliseconds; each
// one is bounded by a short timeout so that a hung application cannot freeze the
// lookup. Offsets on the bus are Unicode code points and are converted to
// user-perceived characters here, before any rule of the readers sees them.
//
// The applications and their windows are kept between reads and re-enumerated only
// after the bus reports a change. The selection can also be read with pending calls
// that are answered while the synchronous reads of the hit test run.
//
// Scaled toolkits (GDK_SCALE, QT_SCALE_FACTOR) give positions in their own units:
// each application's scale is measured once, from one of its X windows, and points
// are converted into its units before it is asked about them.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QGuiApplication>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <coroutine>
#include <memory>
#include <vector>
#include <dbus/dbus.h>
#include <xcb/xcb.h>

#include "platform/accessibility/AccessibilityElement.h"
#include "platform/accessibility/ApplicationScale.h"
#include "platform/language/TextBoundaries.h"
#include "platform/screen/ScreenGeometry.h"

// atspi pulls in GLib, whose headers use "signals" as an identifier.
#undef signals
#include <atspi/atspi.h>
#define signals Q_SIGNALS

namespace gm {
namespace {

// Upper bound of one call to another application.
constexpr int kCallTimeoutMs = 250;
// Upper bound of the first call, which may start the registry.
constexpr int kStartupTimeoutMs = 1500;
// Depth and size limits of tree walks: a broken tree must not loop forever.
constexpr int kMaxDepth = 64;
constexpr int kMaxWalkNodes = 4000;

// Owns one GObject reference.
template <typename T>
class GRef {
 public:
  GRef() = default;
  explicit GRef(T* p) : p_(p) {}  // adopts a reference
  GRef(const GRef& o) : p_(o.p_) {
    if (p_) g_object_ref(p_);
  }
  GRef& operator=(GRef o) {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GRef() {
    if (p_) g_object_unref(p_);
  }
  static GRef retain(T* p) {
    if (p) g_object_ref(p);
    return GRef(p);
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

using Accessible = GRef<AtspiAccessible>;

// Takes a GError and says whether there was one.
bool failed(GError*& error, QString* message = nullptr) {
  if (!error) return false;
  if (message) *message = QString::fromUtf8(error->message);
  g_error_free(error);
  error = nullptr;
  return true;
}

QString takeString(gchar* s) {
  QString out = s ? QString::fromUtf8(s) : QString();
  g_free(s);
  return out;
}

bool initialised() {
  static const bool ok = [] {
    // 0: started now; 1: someone else in the process started it already.
    const int rc = atspi_init();
    if (rc != 0 && rc != 1) return false;
    atspi_set_timeout(kCallTimeoutMs, kStartupTimeoutMs);
    // The default cache stays: libatspi keeps it current from the bus's events,
    // and without it the library calls out from inside its own event dispatch
    // (which deadlocks). Texts and positions are never cached.
    return true;
  }();
  return ok;
}

// The bus name of the application an object belongs to; empty once it is gone.
QString busNameOf(AtspiAccessible* a) {
  const AtspiObject* object = a ? &a->parent : nullptr;
  if (!object || !object->app || !object->app->bus_name) return {};
  return QString::fromUtf8(object->app->bus_name);
}

// The process an object's application runs in, 0 when unknown.
guint processIdOf(AtspiAccessible* a) {
  // A unique bus name belongs to one process for its lifetime: ask the bus once.
  static QHash<QString, guint> pids;
  const QString name = busNameOf(a);
  if (name.isEmpty()) return 0;
  auto known = pids.constFind(name);
  if (known == pids.constEnd()) {
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(a, &error);
    if (failed(error)) return 0;
    if (pids.size() > 512) pids.clear();
    known = pids.insert(name, pid);
  }
  return *known;
}

bool isOwnProcess(AtspiAccessible* a) {
  const guint pid = processIdOf(a);
  return pid != 0 && pid == static_cast<guint>(QCoreApplication::applicationPid());
}

bool hasState(AtspiAccessible* a, AtspiStateType state) {
  AtspiStateSet* set = atspi_accessible_get_state_set(a);
  if (!set) return false;
  const bool has = atspi_state_set_contains(set, state);
  g_object_unref(set);
  return has;
}

AtspiRole roleOf(AtspiAccessible* a) {
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(a, &error);
  if (failed(error)) return ATSPI_ROLE_INVALID;
  return role;
}

QList<Accessible> childrenOf(AtspiAccessible* a) {
  QList<Accessible> out;
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(a, &error);
  if (failed(error)) return out;
  for (int i = 0; i < count; ++i) {
    Accessible child(atspi_accessible_get_child_at_index(a, i, &error));
    if (failed(error) || !child) continue;
    out.append(child);
  }
  return out;
}

// ---- X windows, measured to find each application's units

struct XClient {
  guint pid = 0;
  QString title;
  QSize size;    // the window itself
  QSize framed;  // with the window manager's frame; the same without one
};

xcb_connection_t* xConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

struct XAtoms {
  xcb_atom_t clientList, pid, name, utf8, frameExtents;
};

const XAtoms& xAtoms(xcb_connection_t* c) {
  static const XAtoms atoms = [c] {
    const char* names[] = {"_NET_CLIENT_LIST", "_NET_WM_PID", "_NET_WM_NAME", "UTF8_STRING", "_NET_FRAME_EXTENTS"};
    xcb_intern_atom_cookie_t cookies[5];
    for (int i = 0; i < 5; ++i) cookies[i] = xcb_intern_atom(c, 0, qstrlen(names[i]), names[i]);
    xcb_atom_t out[5];
    for (int i = 0; i < 5; ++i) {
      xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookies[i], nullptr);
      out[i] = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
      free(r);
    }
    return XAtoms{out[0], out[1], out[2], out[3], out[4]};
  }();
  return atoms;
}

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  return xcb_get_property(c, 0, w, property, type, 0, 4096);
}

// A property's value; empty when absent, of another type, or the window is gone.
QByteArray propertyValue(xcb_connection_t* c, xcb_get_property_cookie_t cookie, xcb_atom_t type) {
  xcb_generic_error_t* error = nullptr;
  xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, &error);
  free(error);
  QByteArray out;
  if (r && r->type == type && r->format != 0) {
    out = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
  }
  free(r);
  return out;
}

template <typename T>
QList<T> propertyArray(const QByteArray& raw) {
  QList<T> out(raw.size() / qsizetype(sizeof(T)));
  if (!out.isEmpty()) memcpy(out.data(), raw.constData(), out.size() * sizeof(T));
  return out;
}

// The mapped top-level windows: the window manager's client list, else (without a
// window manager) the root's children. Every request is sent before an answer is read.
QList<XClient> mappedClients() {
  xcb_connection_t* c = xConnection();
  if (!c || xcb_connection_has_error(c)) return {};
  const XAtoms& atoms = xAtoms(c);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  QList<xcb_window_t> windows =
      propertyArray<xcb_window_t>(propertyValue(c, askProperty(c, root, atoms.clientList, XCB_ATOM_WINDOW), XCB_ATOM_WINDOW));
  if (windows.isEmpty()) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      windows = QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree));
    }
    free(tree);
  }
  struct Asked {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_get_property_cookie_t pid, name, legacyName, frame;
  };
  std::vector<Asked> asked;
  asked.reserve(windows.size());
  for (xcb_window_t w : std::as_const(windows)) {
    asked.push_back({xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                     askProperty(c, w, atoms.pid, XCB_ATOM_CARDINAL), askProperty(c, w, atoms.name, atoms.utf8),
                     askProperty(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING),
                     askProperty(c, w, atoms.frameExtents, XCB_ATOM_CARDINAL)});
  }
  QList<XClient> out;
  for (const Asked& a : asked) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(c, a.attributes, nullptr);
    const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, a.geometry, nullptr);
    const QSize size = geometry ? QSize(geometry->width, geometry->height) : QSize();
    free(geometry);
    const QList<quint32> pid = propertyArray<quint32>(propertyValue(c, a.pid, XCB_ATOM_CARDINAL));
    const QByteArray name = propertyValue(c, a.name, atoms.utf8);
    const QByteArray legacyName = propertyValue(c, a.legacyName, XCB_ATOM_STRING);
    const QList<quint32> frame = propertyArray<quint32>(propertyValue(c, a.frame, XCB_ATOM_CARDINAL));
    if (!mapped || pid.isEmpty() || size.isEmpty()) continue;
    XClient client;
    client.pid = pid.constFirst();
    client.title = name.isEmpty() ? QString::fromLatin1(legacyName) : QString::fromUtf8(name);
    client.size = size;
    // left, right, top, bottom
    client.framed = frame.size() == 4 ? size + QSize(int(frame[0] + frame[1]), int(frame[2] + frame[3])) : size;
    out.append(client);
  }
  return out;
}

constexpr char kRegistryName[] = "org.a11y.atspi.Registry";
constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";

// A connection of our own to the accessibility bus, for the registry's list and the
// signals below; not connected when the bus cannot be found.
QDBusConnection& a11yConnection() {
  static QDBusConnection connection = [] {
    const QString name = QStringLiteral("glossmere-atspi");
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
      QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
      const QDBusReply<QString> reply = QDBusConnection::sessionBus().call(m, QDBus::Block, kStartupTimeoutMs);
      if (reply.isValid()) address = reply.value();
    }
    if (address.isEmpty()) return QDBusConnection(name);
    return QDBusConnection::connectToBus(address, name);
  }();
  return connection;
}

// The applications on the bus other than this process and their windows, kept
// between reads. What the bus reports invalidates the list, and the next read
// enumerates again:
// - through our own connection, children-changed on a root: the desktop's from the
//   registry (an application registered or left) or an application's (a window came
//   or went), after which the registry's list of names is asked for again; and the
//   loss of a bus name that a listed application owned;
// - through libatspi, window:create, window:destroy, and window:activate of a window
//   not listed.
// An enumeration counts as current only when libatspi, whose view of the desktop
// follows the same signals on its own connection, lists every application the
// registry names; applications the registry no longer names are left out.
class ApplicationCache : public QObject {
  Q_OBJECT
 public:
  struct Application {
    Accessible app;
    QList<Accessible> windows;
  };

  static ApplicationCache& shared() {
    static ApplicationCache* cache = new ApplicationCache;  // lives as long as the process
    return *cache;
  }

  const QList<Application>& applications() {
    if (!current_) enumerate();
    return applications_;
  }

  // Whether applications() would enumerate; it answers from the kept list otherwise.
  bool current() const { return current_; }
  void invalidate() { current_ = false; }

  // X pixels per unit of an application's positions; 1 until measured.
  double scaleOf(const Application& a) const { return scales_.value(busNameOf(a.app.get()), 1.0); }

  // Measures the applications not measured yet, each once for its lifetime: one of
  // its shown windows on the bus against the X window of its process with the same
  // title (or its only one). The X windows are asked for only when there is a shown
  // window to measure.
  void measureScales() {
    std::optional<QList<XClient>> clients;
    for (const Application& a : applications()) {
      const QString name = busNameOf(a.app.get());
      if (name.isEmpty() || scales_.contains(name)) continue;
      QList<Accessible> shown;
      for (const Accessible& w : a.windows) {
        if (hasState(w.get(), ATSPI_STATE_SHOWING)) shown.append(w);
      }
      const guint pid = shown.isEmpty() ? 0 : processIdOf(a.app.get());
      if (pid == 0) continue;
      if (!clients) clients = mappedClients();
      QList<const XClient*> own;
      for (const XClient& x : std::as_const(*clients)) {
        if (x.pid == pid) own.append(&x);
      }
      if (own.isEmpty()) continue;
      for (const Accessible& w : std::as_const(shown)) {
        const std::optional<QSize> extents = extentsOf(w.get());
        if (!extents) continue;
        GError* error = nullptr;
        const QString title = takeString(atspi_accessible_get_name(w.get(), &error));
        if (failed(error)) continue;
        const XClient* match = nullptr;
        for (const XClient* x : std::as_const(own)) {
          if (x->title == title) match = x;
        }
        if (!match && own.size() == 1) match = own.constFirst();
        if (!match) continue;
        if (const auto scale = accessibility::applicationScale(match->size, match->framed, *extents)) {
          scales_.insert(name, *scale);
          break;
        }
      }
    }
  }

 private slots:
  // The children of a root changed: of the desktop when the registry sends it (an
  // application came or went), else of an application (a window came or went).
  // Either way the registry is asked for its list again.
  void rootChildrenChanged() {
    registered_.reset();
    invalidate();
    askRegistry();
  }

  void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner) {
    if (oldOwner.isEmpty() || !newOwner.isEmpty()) return;
    scales_.remove(name);
    if (registered_ && registered_->contains(name)) {
      registered_->remove(name);
      invalidate();
    }
    for (const Application& a : std::as_const(applications_)) {
      if (busNameOf(a.app.get()) == name) invalidate();
    }
  }

 private:
  ApplicationCache() {
    listener_ = atspi_event_listener_new(&ApplicationCache::onWindowEvent, this, nullptr);
    for (const char* type : {"window:create", "window:destroy", "window:activate"}) {
      GError* error = nullptr;
      atspi_event_listener_register(listener_, type, &error);
      failed(error);
    }
    QDBusConnection& bus = a11yConnection();
    if (!bus.isConnected()) return;
    // Toolkits send an application's children-changed only while someone listens for
    // them; a window may then appear unannounced, which the hit test allows for.
    bus.connect(QString(), QString::fromLatin1(kRootPath), QStringLiteral("org.a11y.atspi.Event.Object"),
                QStringLiteral("ChildrenChanged"), this, SLOT(rootChildrenChanged()));
    bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                SLOT(nameOwnerChanged(QString, QString, QString)));
    askRegistry();
  }

  // No calls out from here: libatspi is dispatching its own connection.
  static void onWindowEvent(AtspiEvent* event, void* data) {
    auto* self = static_cast<ApplicationCache*>(data);
    if (event && event->type && qstrcmp(event->type, "window:activate") == 0) {
      // An activated window is news only when it is not listed.
      if (!self->lists(event->source)) self->invalidate();
    } else {
      self->invalidate();
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
  }

  bool lists(AtspiAccessible* window) const {
    for (const Application& a : applications_) {
      for (const Accessible& w : a.windows) {
        if (w.get() == window) return true;
      }
    }
    return false;
  }

  // The registry's own list of applications, by bus name.
  void askRegistry() {
    QDBusConnection& bus = a11yConnection();
    if (!bus.isConnected()) return;
    const int asked = ++registryQuestions_;
    QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(kRegistryName), QString::fromLatin1(kRootPath),
                                                    QStringLiteral("org.a11y.atspi.Accessible"),
                                                    QStringLiteral("GetChildren"));
    QDBusPendingCall call = bus.asyncCall(m, kStartupTimeoutMs);
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, asked](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      if (asked != registryQuestions_) return;  // a later change asked again
      const QDBusMessage reply = w->reply();
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
      registered_ = namesIn(reply.arguments().constFirst());
      invalidate();
    });
  }

  // The bus names of an a(so) list of object references.
  static QSet<QString> namesIn(const QVariant& list) {
    QSet<QString> names;
    const QDBusArgument arg = list.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
      QString name;
      QDBusObjectPath path;
      arg.beginStructure();
      arg >> name >> path;
      arg.endStructure();
      names.insert(name);
    }
    arg.endArray();
    return names;
  }

  void enumerate() {
    applications_.clear();
    Accessible desktop(atspi_get_desktop(0));
    if (!desktop) return;
    QSet<QString> listed;
    for (const Accessible& app : childrenOf(desktop.get())) {
      const QString name = busNameOf(app.get());
      listed.insert(name);
      if (registered_ && !registered_->contains(name)) continue;  // gone; libatspi has not heard yet
      if (isOwnProcess(app.get())) continue;
      applications_.append({app, childrenOf(app.get())});
    }
    // Until the registry has answered, or while libatspi misses an application it
    // names, every read enumerates again.
    current_ = registered_ && std::all_of(registered_->cbegin(), registered_->cend(), [&](const QString& name) {
                 return name == QLatin1String(kRegistryName) || listed.contains(name);
               });
  }

  static std::optional<QSize> extentsOf(AtspiAccessible* window) {
    GRef<AtspiComponent> component(atspi_accessible_get_component_iface(window));
    if (!component) return std::nullopt;
    GError* error = nullptr;
    AtspiRect* r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
    if (failed(error) || !r) {
      g_free(r);
      return std::nullopt;
    }
    // An unmapped window has no position.
    const bool placed = r->x != G_MININT && r->y != G_MININT && r->width > 0 && r->height > 0;
    const QSize size(r->width, r->height);
    g_free(r);
    if (!placed) return std::nullopt;
    return size;
  }

  AtspiEventListener* listener_ = nullptr;
  QHash<QString, double> scales_;  // by bus name
  QList<Application> applications_;
  std::optional<QSet<QString>> registered_;
  int registryQuestions_ = 0;
  bool current_ = false;
};

// One call to an application on the connection libatspi keeps to it (a direct one
// where the toolkit offers it), sent at once and awaited on the event loop: calls
// sent before a synchronous read are answered while it runs.
class ApplicationCall {
 public:
  ApplicationCall(AtspiAccessible* a, const char* interface, const char* method, std::initializer_list<dbus_int32_t> args)
      : ApplicationCall(a, interface, method, [&](DBusMessage* call) {
          for (dbus_int32_t arg : args) dbus_message_append_args(call, DBUS_TYPE_INT32, &arg, DBUS_TYPE_INVALID);
        }) {}
  template <typename Append>
  ApplicationCall(AtspiAccessible* a, const char* interface, const char* method, const Append& append) {
    AtspiApplication* app = a ? a->parent.app : nullptr;
    if (!app || !app->bus || !app->bus_name || !a->parent.path) return;
    DBusMessage* call = dbus_message_new_method_call(app->bus_name, a->parent.path, interface, method);
    if (!call) return;
    append(call);
    if (dbus_connection_send_with_reply(app->bus, call, &pending_, kCallTimeoutMs) && pending_) {
      dbus_connection_flush(app->bus);
    }
    dbus_message_unref(call);
  }
  ApplicationCall(const ApplicationCall&) = delete;
  ApplicationCall& operator=(const ApplicationCall&) = delete;
  ~ApplicationCall() {
    if (!pending_) return;
    dbus_pending_call_set_notify(pending_, nullptr, nullptr, nullptr);
    dbus_pending_call_unref(pending_);
  }

  bool sent() const { return pending_ != nullptr; }

  // co_await call.answer(): the answer, or none when the call could not be made; the
  // caller owns it.
  struct Awaiter {
    ApplicationCall* call;
    bool await_ready() const { return !call->pending_ || dbus_pending_call_get_completed(call->pending_); }
    void await_suspend(std::coroutine_handle<> waiting) const {
      call->waiting_ = waiting;
      dbus_pending_call_set_notify(call->pending_, &ApplicationCall::answered, call, nullptr);
      // It may have been answered in between.
      if (dbus_pending_call_get_completed(call->pending_)) answered(call->pending_, call);
    }
    DBusMessage* await_resume() const {
      return call->pending_ ? dbus_pending_call_steal_reply(call->pending_) : nullptr;
    }
  };
  Awaiter answer() { return Awaiter{this}; }

  // The answer, waited for without the event loop.
  DBusMessage* wait() {
    if (!pending_) return nullptr;
    dbus_pending_call_block(pending_);
    return dbus_pending_call_steal_reply(pending_);
  }

 private:
  // Called from libatspi's dispatch of the connection: the coroutine goes on from the
  // event loop, outside it.
  static void answered(DBusPendingCall*, void* data) {
    auto* self = static_cast<ApplicationCall*>(data);
    dbus_pending_call_set_notify(self->pending_, nullptr, nullptr, nullptr);
    const std::coroutine_handle<> waiting = std::exchange(self->waiting_, {});
    if (waiting) QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
  }

  DBusPendingCall* pending_ = nullptr;
  std::coroutine_handle<> waiting_;
};

// Owns one answer of an ApplicationCall.
class Answer {
 public:
  explicit Answer(DBusMessage* m) : m_(m) {}
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  ~Answer() {
    if (m_) dbus_message_unref(m_);
  }
  bool ok() const { return m_ && dbus_message_get_type(m_) == DBUS_MESSAGE_TYPE_METHOD_RETURN; }
  QString error() const {
    if (!m_) return QStringLiteral("no answer");
    const char* name = dbus_message_get_error_name(m_);
    return name ? QString::fromUtf8(name) : QString();
  }
  template <typename... Out>
  bool read(Out*... out) const {
    if (!ok()) return false;
    DBusError error;
    dbus_error_init(&error);
    const bool read = readArgs(&error, out...);
    dbus_error_free(&error);
    return read;
  }

 private:
  bool readArgs(DBusError* error, dbus_int32_t* a) const {
    return dbus_message_get_args(m_, error, DBUS_TYPE_INT32, a, DBUS_TYPE_INVALID);
  }
  bool readArgs(DBusError* error, dbus_int32_t* a, dbus_int32_t* b) const {
    return dbus_message_get_args(m_, error, DBUS_TYPE_INT32, a, DBUS_TYPE_INT32, b, DBUS_TYPE_INVALID);
  }
  bool readArgs(DBusError* error, dbus_bool_t* a) const {
    return dbus_message_get_args(m_, error, DBUS_TYPE_BOOLEAN, a, DBUS_TYPE_INVALID);
  }
  bool readArgs(DBusError* error, const char** a) const {
    return dbus_message_get_args(m_, error, DBUS_TYPE_STRING, a, DBUS_TYPE_INVALID);
  }

  DBusMessage* m_;
};

class AtspiElement final : public AccessibilityElement {
 public:
  // `scale`: X pixels per unit of the application's positions.
  AtspiElement(Accessible a, double scale) : a_(std::move(a)), role_(roleOf(a_.get())), scale_(scale) {}

  AXResult<QString> stringAttribute(const QString& name) const override {
    if (name == kAXTitleAttribute) return simpleString(atspi_accessible_get_name);
    if (name == kAXDescriptionAttribute) return simpleString(atspi_accessible_get_description);
    if (name == kAXValueAttribute) return value();
    if (name == kAXSelectedTextAttribute) return selectedText();
    return AXResult<QString>::failure(AXError::AttributeUnsupported);
  }

  QCoro::Task<AXResult<QString>> readStringAttribute(QString name) const override {
    if (name == kAXSelectedTextAttribute) co_return co_await readSelectedText();
    co_return stringAttribute(name);
  }

  AXResult<AXRange> rangeForPosition(const QPointF& topLeftPoint) const override {
    GRef<AtspiText> text = textInterface();
    if (!text) return AXResult<AXRange>::failure(AXError::AttributeUnsupported);
    const QPoint px = accessibility::toApplicationUnits(screen::nativePixelsFromQt(topLeftPoint), scale_);
    GError* error = nullptr;
    QString message;
    const int codePoint = atspi_text_get_offset_at_point(text.get(), px.x(), px.y(), ATSPI_COORD_TYPE_SCREEN, &error);
    if (failed(error, &message)) return AXResult<AXRange>::failure(AXError::Failure, message);
    if (codePoint < 0) return AXResult<AXRange>::success({-1, 0});
    const AXResult<QString> whole = wholeText(text.get());
    if (!whole) return AXResult<AXRange>::failure(whole.error(), whole.message());
    const int utf16 = utf16OffsetForCodePointIndex(*whole, codePoint);
    // Past the last character the count is the text's length.
    const int location = utf16 >= whole->size() ? userPerceivedLengthOf(*whole)
                                                : graphemeIndexForUtf16Offset(*whole, utf16);
    return AXResult<AXRange>::success({location, 1});
  }

 private:
  // A password field's text is never read: it would be stored in the clear.
  bool textReadable() const { return role_ != ATSPI_ROLE_PASSWORD_TEXT; }

  GRef<AtspiText> textInterface() const {
    if (!textReadable()) return {};
    return GRef<AtspiText>(atspi_accessible_get_text_iface(a_.get()));
  }

  static int userPerceivedLengthOf(const QString& s) { return graphemeIndexForUtf16Offset(s, s.size()); }

  AXResult<QString> simpleString(gchar* (*getter)(AtspiAccessible*, GError**)) const {
    GError* error = nullptr;
    QString message;
    gchar* s = getter(a_.get(), &error);
    if (failed(error, &message)) {
      g_free(s);
      return AXResult<QString>::failure(AXError::Failure, message);
    }
    return AXResult<QString>::success(takeString(s));
  }

  static AXResult<QString> wholeText(AtspiText* text) {
    GError* error = nullptr;
    QString message;
    gchar* s = atspi_text_get_text(text, 0, -1, &error);
    if (failed(error, &message)) {
      g_free(s);
      return AXResult<QString>::failure(AXError::Failure, message);
    }
    return AXResult<QString>::success(takeString(s));
  }

  AXResult<QString> value() const {
    if (!textReadable()) return AXResult<QString>::failure(AXError::NoValue);
    if (GRef<AtspiText> text = textInterface()) return wholeText(text.get());
    GRef<AtspiValue> value(atspi_accessible_get_value_iface(a_.get()));
    if (value) {
      GError* error = nullptr;
      QString message;
      gchar* s = atspi_value_get_text(value.get(), &error);
      if (failed(error, &message)) {
        g_free(s);
        return AXResult<QString>::failure(AXError::Failure, message);
      }
      const QString shown = takeString(s);
      if (!shown.isEmpty()) return AXResult<QString>::success(shown);
    }
    return AXResult<QString>::failure(AXError::NoValue);
  }

  AXResult<QString> selectedText() const {
    GRef<AtspiText> text = textInterface();
    if (!text) return AXResult<QString>::failure(textReadable() ? AXError::AttributeUnsupported : AXError::NoValue);
    GError* error = nullptr;
    QString message;
    const int n = atspi_text_get_n_selections(text.get(), &error);
    if (failed(error, &message)) return AXResult<QString>::failure(AXError::Failure, message);
    if (n <= 0) return AXResult<QString>::success(QString());
    AtspiRange* range = atspi_text_get_selection(text.get(), 0, &error);
    if (failed(error, &message) || !range) {
      g_free(range);
      return AXResult<QString>::failure(AXError::Failure, message);
    }
    const int start = range->start_offset, end = range->end_offset;
    g_free(range);
    if (end <= start) return AXResult<QString>::success(QString());
    gchar* s = atspi_text_get_text(text.get(), start, end, &error);
    if (failed(error, &message)) {
      g_free(s);
      return AXResult<QString>::failure(AXError::Failure, message);
    }
    return AXResult<QString>::success(takeString(s));
  }

  // selectedText() without blocking: the count and the first range are asked for
  // together, then the range's text.
  QCoro::Task<AXResult<QString>> readSelectedText() const {
    GRef<AtspiText> text = textInterface();
    if (!text) co_return AXResult<QString>::failure(textReadable() ? AXError::AttributeUnsupported : AXError::NoValue);
    constexpr const char* kText = "org.a11y.atspi.Text";
    ApplicationCall countCall(a_.get(), kText, "GetNSelections", {});
    ApplicationCall rangeCall(a_.get(), kText, "GetSelection", {0});
    if (!countCall.sent() || !rangeCall.sent() || !QCoreApplication::instance()) co_return selectedText();
    const Answer count(co_await countCall.answer());
    dbus_int32_t n = 0;
    if (!count.read(&n)) co_return AXResult<QString>::failure(AXError::Failure, count.error());
    if (n <= 0) co_return AXResult<QString>::success(QString());
    const Answer range(co_await rangeCall.answer());
    dbus_int32_t start = 0, end = 0;
    if (!range.read(&start, &end)) co_return AXResult<QString>::failure(AXError::Failure, range.error());
    if (end <= start) co_return AXResult<QString>::success(QString());
    ApplicationCall textCall(a_.get(), kText, "GetText", {start, end});
    const Answer selected(co_await textCall.answer());
    const char* chars = nullptr;
    if (!selected.read(&chars)) co_return AXResult<QString>::failure(AXError::Failure, selected.error());
    co_return AXResult<QString>::success(QString::fromUtf8(chars));
  }

  Accessible a_;
  AtspiRole role_;
  double scale_;
};

AXResult<AccessibilityElementPtr> elementResult(const Accessible& a, double scale = 1.0) {
  return AXResult<AccessibilityElementPtr>::success(std::make_shared<AtspiElement>(a, scale));
}

AXResult<AccessibilityElementPtr> disabled() {
  return AXResult<AccessibilityElementPtr>::failure(AXError::APIDisabled, QStringLiteral("no accessibility bus"));
}

bool hasText(AtspiAccessible* a) {
  GRef<AtspiText> text(atspi_accessible_get_text_iface(a));
  return bool(text);
}

bool isNameless(AtspiAccessible* a) {
  GError* error = nullptr;
  gchar* name = atspi_accessible_get_name(a, &error);
  const bool nameless = failed(error) || !name || !*name;
  g_free(name);
  return nameless;
}

// Some toolkits put a nameless viewport over a text view (Qt's QTextEdit): the
// element that holds the text is then the nearest ancestor with text, below the window.
Accessible textOwner(const Accessible& deepest, const Accessible& window) {
  Accessible current = deepest;
  for (int depth = 0; depth < kMaxDepth && current.get() != window.get(); ++depth) {
    if (hasText(current.get())) return current;
    if (!isNameless(current.get())) return deepest;
    GError* error = nullptr;
    Accessible parent(atspi_accessible_get_parent(current.get(), &error));
    if (failed(error) || !parent) break;
    current = parent;
  }
  return deepest;
}

// Descends from a window to the deepest element that holds the point.
Accessible deepestAt(const Accessible& window, const QPoint& px) {
  Accessible current = window;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    GRef<AtspiComponent> component(atspi_accessible_get_component_iface(current.get()));
    if (!component) break;
    GError* error = nullptr;
    Accessible child(atspi_component_get_accessible_at_point(component.get(), px.x(), px.y(),
                                                             ATSPI_COORD_TYPE_SCREEN, &error));
    if (failed(error) || !child || child.get() == current.get()) break;
    current = child;
  }
  return textOwner(current, window);
}

// A window and the scale of its application's positions.
struct PlacedWindow {
  Accessible window;
  double scale = 1.0;
};

// The window at a point in X pixels: an active one that holds it, else the first that
// holds it. Without the stacking order, an active window is the best guess for the
// top one. Every listed window is asked at once, in its application's units, so that
// the applications answer side by side. `gone` tells that a window did not answer: it,
// or its application, is gone.
PlacedWindow windowAt(ApplicationCache& cache, const QPoint& px, bool& gone) {
  struct Question {
    PlacedWindow placed;
    std::unique_ptr<ApplicationCall> call;
  };
  std::vector<Question> questions;
  for (const ApplicationCache::Application& app : cache.applications()) {
    const double scale = cache.scaleOf(app);
    const QPoint point = accessibility::toApplicationUnits(px, scale);
    for (const Accessible& window : app.windows) {
      GRef<AtspiComponent> component(atspi_accessible_get_component_iface(window.get()));
      if (!component) continue;
      const dbus_int32_t x = point.x(), y = point.y();
      const dbus_uint32_t screen = ATSPI_COORD_TYPE_SCREEN;
      questions.push_back({{window, scale}, std::make_unique<ApplicationCall>(
                                                window.get(), "org.a11y.atspi.Component", "Contains",
                                                [&](DBusMessage* call) {
                                                  dbus_message_append_args(call, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32,
                                                                           &y, DBUS_TYPE_UINT32, &screen,
                                                                           DBUS_TYPE_INVALID);
                                                })});
    }
  }
  PlacedWindow fallback;
  for (Question& q : questions) {
    const Answer answer(q.call->wait());
    dbus_bool_t inside = false;
    if (!answer.read(&inside)) {
      gone = true;
      continue;
    }
    if (!inside) continue;
    if (hasState(q.placed.window.get(), ATSPI_STATE_ACTIVE)) return q.placed;
    if (!fallback.window) fallback = q.placed;
  }
  return fallback;
}

// Keeps the element that last reported gaining the keyboard focus, and the one that
// last lost it with no other gaining it since.
class FocusTracker {
 public:
  static FocusTracker& shared() {
    static FocusTracker* tracker = new FocusTracker;  // lives as long as the process
    return *tracker;
  }

  Accessible current() {
    QMutexLocker lock(&mutex_);
    return focused_;
  }

  Accessible lastLost() {
    QMutexLocker lock(&mutex_);
    return focused_ ? Accessible() : lost_;
  }

 private:
  FocusTracker() {
    listener_ = atspi_event_listener_new(&FocusTracker::onEvent, this, nullptr);
    GError* error = nullptr;
    atspi_event_listener_register(listener_, "object:state-changed:focused", &error);
    failed(error);
  }

  static void onEvent(AtspiEvent* event, void* data) {
    auto* self = static_cast<FocusTracker*>(data);
    if (event && event->source) {
      QMutexLocker lock(&self->mutex_);
      if (event->detail1) {
        self->focused_ = Accessible::retain(event->source);
        self->lost_ = Accessible();
      } else if (self->focused_.get() == event->source) {
        self->lost_ = self->focused_;
        self->focused_ = Accessible();
      }
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
  }

  QMutex mutex_;
  Accessible focused_;
  Accessible lost_;
  AtspiEventListener* listener_ = nullptr;
};

// The process of the window that has the X keyboard focus, 0 when none is known (no
// window manager: the focus follows the pointer). Toolkits may focus a child of their
// top-level window (GTK does), which the process is read from.
guint xFocusProcess() {
  xcb_connection_t* c = xConnection();
  if (!c || xcb_connection_has_error(c)) return 0;
  xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  xcb_window_t window = focus ? focus->focus : static_cast<xcb_window_t>(XCB_NONE);
  free(focus);
  for (int depth = 0; depth < 8 && window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT; ++depth) {
    const xcb_get_property_cookie_t asked = askProperty(c, window, xAtoms(c).pid, XCB_ATOM_CARDINAL);
    const xcb_query_tree_cookie_t tree = xcb_query_tree(c, window);
    const QList<quint32> pid = propertyArray<quint32>(propertyValue(c, asked, XCB_ATOM_CARDINAL));
    xcb_query_tree_reply_t* up = xcb_query_tree_reply(c, tree, nullptr);
    const xcb_window_t parent = up && up->parent != up->root ? up->parent : static_cast<xcb_window_t>(XCB_NONE);
    free(up);
    if (!pid.isEmpty()) return pid.constFirst();
    window = parent;
  }
  return 0;
}

// Depth-first search of a window's visible elements for the focused one.
Accessible findFocused(const Accessible& root, int& budget) {
  if (budget-- <= 0) return {};
  if (hasState(root.get(), ATSPI_STATE_FOCUSED)) return root;
  for (const Accessible& child : childrenOf(root.get())) {
    if (budget <= 0) break;
    if (!hasState(child.get(), ATSPI_STATE_SHOWING)) continue;
    if (Accessible found = findFocused(child, budget)) return found;
  }
  return {};
}

Accessible walkForFocused() {
  QList<Accessible> active, others;
  for (const ApplicationCache::Application& app : ApplicationCache::shared().applications()) {
    for (const Accessible& window : app.windows) {
      (hasState(window.get(), ATSPI_STATE_ACTIVE) ? active : others).append(window);
    }
  }
  int budget = kMaxWalkNodes;
  for (const QList<Accessible>* list : {&active, &others}) {
    for (const Accessible& window : *list) {
      if (Accessible found = findFocused(window, budget)) return found;
      if (budget <= 0) return {};
    }
  }
  return {};
}

}  // namespace

namespace accessibility {

AXResult<AccessibilityElementPtr> elementAtPosition(const QPointF& topLeftPoint) {
  if (!initialised()) return disabled();
  FocusTracker::shared();
  ApplicationCache& cache = ApplicationCache::shared();
  const QPoint px = screen::nativePixelsFromQt(topLeftPoint);
  const bool kept = cache.current();
  bool gone = false;
  cache.measureScales();
  PlacedWindow placed = windowAt(cache, px, gone);
  // A listed window that no longer answers, or no window at all, may mean a change
  // the bus has not told us of (an application that quit just now, a window its
  // toolkit did not announce): the kept list is then enumerated afresh.
  if (kept && (gone || !placed.window)) {
    cache.invalidate();
    gone = false;
    cache.measureScales();
    placed = windowAt(cache, px, gone);
  }
  if (gone) cache.invalidate();
  if (!placed.window) return AXResult<AccessibilityElementPtr>::failure(AXError::NoValue, QStringLiteral("no element"));
  return elementResult(deepestAt(placed.window, accessibility::toApplicationUnits(px, placed.scale)), placed.scale);
}

AXResult<AccessibilityElementPtr> focusedElement() {
  if (!initialised()) return disabled();
  // The element that had the focus when the press began, by its toolkit's own
  // reports, not by its state now: under a window manager the hotkey's key grab takes
  // the keyboard until the keys are released, and GTK reports its focused element
  // unfocused meanwhile. That report usually arrives after this read; when it came
  // first, the element still counts while the X keyboard focus stays with its
  // application (as it does during a grab) and nothing else has gained the focus.
  // A dead element is looked for anew; this process's own windows cannot answer
  // while it waits for them.
  FocusTracker& tracker = FocusTracker::shared();
  Accessible focused = tracker.current();
  if (!focused) {
    const Accessible lost = tracker.lastLost();
    const guint pid = lost ? processIdOf(lost.get()) : 0;
    if (pid != 0 && pid == xFocusProcess()) focused = lost;
  }
  if (!focused || isOwnProcess(focused.get()) || hasState(focused.get(), ATSPI_STATE_DEFUNCT)) {
    focused = walkForFocused();
  }
  if (!focused) return AXResult<AccessibilityElementPtr>::failure(AXError::NoValue, QStringLiteral("no focus"));
  return elementResult(focused);
}

}  // namespace accessibility
}  // namespace gm

#include "AtspiAccessibility.moc"
