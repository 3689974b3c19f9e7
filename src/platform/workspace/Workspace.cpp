/*
 * Finds the name of the application behind the active X11 window and opens URLs, turning
 * macOS-style settings addresses into GNOME or KDE commands. For the name, the active window is
 * read from the root window, its class and process id from that window, and program names from
 * /proc. These clues are matched against the installed desktop entries, with the raw class or
 * instance as the fallback. Parsed entries stay in one function-level static that has no lock, so
 * calls that reach it must not overlap.
 */
#include "platform/workspace/Workspace.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/core/Log.h"

namespace gm {
namespace {

// ---- X11 window properties

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  // The 1 asks for existing atoms only, so a name the server has not seen yields XCB_ATOM_NONE
  // instead of a new atom.
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, qstrlen(name), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  free(r);
  return atom;
}

// The raw value of a window property, or none when absent or of another type.
// Requests are sent first and answered later, so several cost one round trip.
class PropertyRequest {
 public:
  // Sends the request at once without waiting. With XCB_ATOM_NONE nothing is sent, and bytes()
  // later reports no value.
  PropertyRequest(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type)
      : c_(c), type_(type), valid_(prop != XCB_ATOM_NONE) {
    // The length counts 32-bit units, so at most 4096 bytes come back and a longer value is cut
    // there.
    if (valid_) cookie_ = xcb_get_property(c, 0, w, prop, type, 0, 1024);
  }
  // Waits for the reply, which can be taken once. Clearing valid_ first makes a second call return
  // nothing and keeps the destructor from discarding a reply already consumed.
  std::optional<QByteArray> bytes() {
    if (!valid_) return std::nullopt;
    valid_ = false;
    // The error of a vanished window is taken here, not left to the event queue.
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* r = xcb_get_property_reply(c_, cookie_, &error);
    free(error);
    if (!r) return std::nullopt;
    std::optional<QByteArray> out;
    // An absent property is answered with type and format 0, and one of another type with its real
    // type and no data. Both end up as nullopt.
    if (r->type == type_ && r->format != 0) {
      // The value points into the reply, so it has to be copied out before the free below.
      out = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    }
    free(r);
    return out;
  }
  // Takes the first four bytes as a number in host order. It serves window ids as well as
  // cardinals, both being 32-bit values.
  std::optional<quint32> cardinal() {
    const auto raw = bytes();
    if (!raw || raw->size() < 4) return std::nullopt;
    quint32 v;
    memcpy(&v, raw->constData(), 4);
    return v;
  }
  // A reply nobody read would stay queued in the connection, so xcb is told to drop it.
  ~PropertyRequest() {
    if (valid_) xcb_discard_reply(c_, cookie_.sequence);
  }

 private:
  xcb_connection_t* c_;
  xcb_atom_t type_;
  bool valid_;
  xcb_get_property_cookie_t cookie_{};
};

// The file names of a process's executable and of its argv[0].
QStringList processPrograms(quint32 pid) {
  QStringList out;
  const QString proc = QStringLiteral("/proc/%1/").arg(pid);
  // The link target is empty when the process is gone or its link may not be read; then argv[0]
  // may still give a name.
  const QString exe = QFileInfo(proc + QStringLiteral("exe")).symLinkTarget();
  if (!exe.isEmpty()) out << QFileInfo(exe).fileName();
  QFile cmdline(proc + QStringLiteral("cmdline"));
  if (cmdline.open(QIODevice::ReadOnly)) {
    // Arguments in cmdline are separated by zero bytes, and the first piece is empty when the
    // process has no command line.
    const QByteArray argv0 = cmdline.read(4096).split('\0').value(0);
    if (!argv0.isEmpty()) out << QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
  }
  out.removeDuplicates();
  return out;
}

// ---- Desktop entries

QString unescapeValue(const QString& v) {
  // "a\sb" becomes "a b". An unknown escape loses its backslash and keeps the character, which
  // also turns a doubled backslash into one; a lone backslash at the end stays.
  QString out;
  out.reserve(v.size());
  for (qsizetype i = 0; i < v.size(); ++i) {
    if (v[i] == u'\\' && i + 1 < v.size()) {
      const QChar n = v[++i];
      if (n == u's') out += u' ';
      else if (n == u'n') out += u'\n';
      else if (n == u't') out += u'\t';
      else if (n == u'r') out += u'\r';
      else out += n;
    } else {
      out += v[i];
    }
  }
  return out;
}

// Programs that only start another one: an Exec= through them names no application.
bool isLauncher(const QString& program) {
  static const QStringList launchers = {"env", "sh", "bash", "dash", "python", "python3", "perl",
                                        "java", "flatpak", "snap", "gjs", "node", "wine", "mono"};
  return launchers.contains(program);
}

// For "env LANG=C /usr/bin/gedit %U" the first two words are skipped and the result is "gedit".
// For "sh -c gedit" it is empty, because the search stops at the launcher and does not look into
// its arguments.
QString execProgram(const QString& exec) {
  // The first word that is not `env` or an environment assignment; quotes group words.
  QStringList words;
  QString word;
  bool quoted = false;
  for (const QChar ch : exec) {
    if (ch == u'"') quoted = !quoted;
    else if (ch.isSpace() && !quoted) {
      if (!word.isEmpty()) words << word;
      word.clear();
    } else word += ch;
  }
  if (!word.isEmpty()) words << word;
  for (const QString& w : words) {
    const QString name = QFileInfo(w).fileName();
    // A word starting with a slash is a path even if it contains "=", so it still counts as the
    // program.
    if (name == u"env" || (w.contains(u'=') && !w.startsWith(u'/'))) continue;
    return isLauncher(name) ? QString() : name;
  }
  return QString();
}

// "sr_RS@latin" gives the tags sr_RS@latin, sr_RS, sr@latin and sr, while "de_AT" gives de_AT and
// de. The C and POSIX locales give no keys, which leaves the caller with the plain one.
QStringList localeKeys(const QString& key, const QString& locale) {
  // Name[lang_COUNTRY@MOD], Name[lang_COUNTRY], Name[lang@MOD], Name[lang], the order the desktop-entry format gives.
  QString base = locale.section(u'.', 0, 0);
  const QString modifier = base.contains(u'@') ? base.section(u'@', 1) : QString();
  base = base.section(u'@', 0, 0);
  const QString lang = base.section(u'_', 0, 0);
  const QString country = base.contains(u'_') ? base.section(u'_', 1) : QString();
  QStringList keys;
  if (lang.isEmpty() || lang == u"C" || lang == u"POSIX") return keys;
  auto add = [&](const QString& tag) { keys << QStringLiteral("%1[%2]").arg(key, tag); };
  if (!country.isEmpty() && !modifier.isEmpty()) add(lang + u'_' + country + u'@' + modifier);
  if (!country.isEmpty()) add(lang + u'_' + country);
  if (!modifier.isEmpty()) add(lang + u'@' + modifier);
  add(lang);
  return keys;
}

// The order is the precedence: the user's own folder comes first, and installedDesktopEntries()
// keeps the first entry it meets for an id.
QStringList applicationFolders() {
  QStringList roots;
  QString home = qEnvironmentVariable("XDG_DATA_HOME");
  if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
  roots << home;
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
  roots << dirs.split(u':', Qt::SkipEmptyParts);
  QStringList out;
  for (const QString& r : roots) {
    // Cleaning makes "/usr/share" and "/usr/share/" the same folder, so it is not scanned twice.
    const QString folder = QDir::cleanPath(r + QStringLiteral("/applications"));
    if (!out.contains(folder)) out << folder;
  }
  return out;
}

// The entries hold for exactly this locale, folder list and set of stamps; a difference in one of
// them causes a new scan.
struct EntryCache {
  QString locale;
  QStringList folders;
  QList<qint64> stamps;
  QList<DesktopEntry> entries;
};

// Gives one stamp per folder in the same order. A missing folder counts as -1, so its later
// appearance changes the list too. A folder's time moves when a file directly in it is added,
// removed or renamed.
QList<qint64> folderStamps(const QStringList& folders) {
  QList<qint64> stamps;
  for (const QString& f : folders) {
    const QFileInfo fi(f);
    stamps << (fi.isDir() ? fi.lastModified().toMSecsSinceEpoch() : -1);
  }
  return stamps;
}

}  // namespace

// Gives nullopt for entries that are not applications, are marked hidden or have no name. The
// localized name is preferred, then the plain one.
std::optional<DesktopEntry> parseDesktopEntry(const QString& id, const QByteArray& contents, const QString& locale) {
  QHash<QString, QString> values;
  bool inEntry = false;
  for (const QByteArray& rawLine : contents.split('\n')) {
    const QString line = QString::fromUtf8(rawLine).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      // Other groups, such as "[Desktop Action New]", carry their own Name and Exec, which must
      // not mix with those of the main group.
      inEntry = line == u"[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    // The first value of a repeated key wins. The split is at the first "=", so further ones stay
    // in the value, as in "Exec=env A=b prog".
    if (!values.contains(key)) values.insert(key, unescapeValue(line.mid(eq + 1).trimmed()));
  }
  if (values.value(QStringLiteral("Type")) != u"Application") return std::nullopt;
  if (values.value(QStringLiteral("Hidden")) == u"true") return std::nullopt;
  QString name;
  for (const QString& key : localeKeys(QStringLiteral("Name"), locale)) {
    name = values.value(key);
    if (!name.isEmpty()) break;
  }
  if (name.isEmpty()) name = values.value(QStringLiteral("Name"));
  if (name.isEmpty()) return std::nullopt;
  return DesktopEntry{id, name, values.value(QStringLiteral("StartupWMClass")),
                      execProgram(values.value(QStringLiteral("Exec")))};
}

QList<DesktopEntry> installedDesktopEntries() {
  static EntryCache cache;
  const QString locale = QLocale::system().name();
  const QStringList folders = applicationFolders();
  const QList<qint64> stamps = folderStamps(folders);
  // An empty folder list marks a cache not yet filled, since applicationFolders() returns at least
  // the user's folder.
  if (!cache.folders.isEmpty() && cache.locale == locale && cache.folders == folders && cache.stamps == stamps) {
    return cache.entries;
  }
  QList<DesktopEntry> entries;
  QSet<QString> seen;
  for (const QString& folder : folders) {
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      // The id of applications/kde4/foo.desktop is "kde4-foo".
      QString id = QDir(folder).relativeFilePath(path);
      // Drops the eight characters of ".desktop".
      id.chop(8);
      id.replace(u'/', u'-');
      if (seen.contains(id)) continue;
      // The id is marked before the file is parsed, so a user's entry with Hidden=true also masks
      // the system entry of the same id.
      seen.insert(id);
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) continue;
      if (auto e = parseDesktopEntry(id, f.read(256 * 1024), locale)) entries << *e;
    }
  }
  // The stamps were taken before the scan, so a folder that changes its time during it is scanned
  // again on the next call.
  cache = EntryCache{locale, folders, stamps, entries};
  return entries;
}

// Tries the clues in three full passes: the declared StartupWMClass, then the entry id, then the
// executable. A match in an earlier pass beats one in a later pass, wherever the entries stand in
// the list.
std::optional<DesktopEntry> matchDesktopEntry(const QList<DesktopEntry>& entries, const QString& wmInstance,
                                              const QString& wmClass, const QStringList& programs) {
  const QStringList names = [&] {
    QStringList n;
    // The class goes before the instance, and empty names are left out so they cannot match
    // anything.
    for (const QString& s : {wmClass, wmInstance}) {
      if (!s.isEmpty() && !n.contains(s)) n << s;
    }
    return n;
  }();
  for (const QString& n : names) {
    for (const DesktopEntry& e : entries) {
      if (!e.startupWmClass.isEmpty() && e.startupWmClass.compare(n, Qt::CaseInsensitive) == 0) return e;
    }
  }
  for (const QString& n : names) {
    for (const DesktopEntry& e : entries) {
      // Reverse-domain ids ("org.gnome.gedit") also match on their last part.
      if (e.id.compare(n, Qt::CaseInsensitive) == 0 ||
          e.id.section(u'.', -1).compare(n, Qt::CaseInsensitive) == 0) {
        return e;
      }
    }
  }
  for (const QString& p : programs) {
    // One interpreter can run many applications, so its name says nothing about which one owns the
    // window.
    if (p.isEmpty() || isLauncher(p)) continue;
    for (const DesktopEntry& e : entries) {
      if (e.executable == p) return e;
    }
  }
  return std::nullopt;
}

// Returns nullopt without an X11 connection, an active window or a usable clue. Program names
// serve only for matching: if no entry fits and the window has no class or instance, there is no
// name.
std::optional<QString> Workspace::frontmostApplicationName() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return std::nullopt;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return std::nullopt;

  // Each lookup waits for the server, so the atoms are fetched once and kept for the life of the
  // process.
  static const xcb_atom_t activeAtom = internAtom(c, "_NET_ACTIVE_WINDOW");
  static const xcb_atom_t pidAtom = internAtom(c, "_NET_WM_PID");
  const auto active = PropertyRequest(c, screen->root, activeAtom, XCB_ATOM_WINDOW).cardinal();
  if (!active || *active == XCB_WINDOW_NONE) return std::nullopt;

  // Both requests go out before either reply is awaited, so they share one round trip.
  PropertyRequest classRequest(c, *active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  PropertyRequest pidRequest(c, *active, pidAtom, XCB_ATOM_CARDINAL);
  // WM_CLASS: the instance and the class, each zero-terminated.
  const auto wmClass = classRequest.bytes();
  const QList<QByteArray> parts = wmClass ? wmClass->split('\0') : QList<QByteArray>{};
  // value() gives an empty string for a missing part, so a window without WM_CLASS simply has both
  // names empty.
  const QString instance = QString::fromLocal8Bit(parts.value(0));
  const QString klass = QString::fromLocal8Bit(parts.value(1));

  QStringList programs;
  if (const auto pid = pidRequest.cardinal(); pid && *pid > 0) programs = processPrograms(*pid);
  if (instance.isEmpty() && klass.isEmpty() && programs.isEmpty()) return std::nullopt;
  if (const auto entry = matchDesktopEntry(installedDesktopEntries(), instance, klass, programs)) return entry->name;
  if (!klass.isEmpty()) return klass;
  if (!instance.isEmpty()) return instance;
  return std::nullopt;
}

// Maps the two known panes to a settings program that is present according to the installed
// callback. Another pane, another scheme or no such program gives nullopt.
std::optional<SettingsCommand> settingsPanelCommand(const QString& address, const QString& desktop,
                                                    const std::function<bool(const QString&)>& installed) {
  static const QString scheme = QStringLiteral("x-apple.systempreferences:");
  if (!address.startsWith(scheme)) return std::nullopt;
  const QString pane = address.mid(scheme.size());
  QString gnome, kde;
  if (pane == u"com.apple.preference.security?Privacy_Accessibility") {
    gnome = QStringLiteral("universal-access");
    kde = QStringLiteral("kcm_access");
  } else if (pane == u"com.apple.preference.notifications") {
    gnome = QStringLiteral("notifications");
    kde = QStringLiteral("kcm_notifications");
  } else {
    return std::nullopt;  // screen capture and anything else: no panel on X11
  }
  // KDE names its settings program "systemsettings", older releases "systemsettings5".
  const QList<SettingsCommand> gnomeCommands{{QStringLiteral("gnome-control-center"), {gnome}}};
  const QList<SettingsCommand> kdeCommands{{QStringLiteral("systemsettings"), {kde}},
                                           {QStringLiteral("systemsettings5"), {kde}}};
  // The desktop value is a colon-separated list such as "ubuntu:GNOME", compared part by part.
  // Without KDE in it the GNOME program is tried first, and the other desktop's programs remain as
  // a fallback.
  const bool preferKde = desktop.split(u':').contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
  for (const SettingsCommand& cmd : preferKde ? kdeCommands + gnomeCommands : gnomeCommands + kdeCommands) {
    if (installed(cmd.program)) return cmd;
  }
  return std::nullopt;
}

// For a settings address, true means the program was started, not that its panel has opened. Other
// valid URLs go to the desktop's default handler.
bool Workspace::openUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  if (url.scheme() == u"x-apple.systempreferences") {
    const QString address = url.toString();
    const auto cmd = settingsPanelCommand(address, qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                          [](const QString& p) { return !QStandardPaths::findExecutable(p).isEmpty(); });
    if (!cmd) {
      logLine(QStringLiteral("[Workspace] No settings panel on this desktop for %1").arg(address));
      return false;
    }
    if (!QProcess::startDetached(cmd->program, cmd->arguments)) {
      logLine(QStringLiteral("[Workspace] Could not start %1").arg(cmd->program));
      return false;
    }
    return true;
  }
  return QDesktopServices::openUrl(url);
}

}  // namespace gm
