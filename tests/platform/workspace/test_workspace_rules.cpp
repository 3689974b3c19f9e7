/*
 * Tests the rules for desktop entries and settings panels, mostly on literal data.
 * parseDesktopEntry turns a file's bytes into an entry, matchDesktopEntry picks an entry for a
 * window's class and programs, and settingsPanelCommand maps a pane address to a program with
 * arguments. The remaining tests go through the environment: they point XDG_DATA_DIRS or PATH at
 * temporary folders and look at what was found or started. A launched script runs on its own, so
 * those tests wait for the file it records.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "platform/workspace/Workspace.h"

using namespace gm;

namespace {

// The second group has its own Name and Exec, which must not replace those of the main group. The
// Exec line combines a wrapper, an assignment, a quoted path and a field code around the one word
// that names the program.
const QByteArray kEntry = R"(# comment
[Desktop Entry]
Type=Application
Name=Text Editor
Name[de]=Texteditor
Name[de_AT]=Texteditor (AT)
Name[sr@latin]=Uređivač
Exec=env GDK_BACKEND=x11 "/usr/bin/gnome-text-editor" %U
StartupWMClass=gnome-text-editor

[Desktop Action new-window]
Name=New Window
Exec=other
)";

DesktopEntry entry(const QString& id, const QString& name, const QString& wmClass, const QString& exe) {
  return DesktopEntry{id, name, wmClass, exe};
}

// Creates the parent folders as needed. The file is closed before the execute bits are set, since
// Linux refuses to run a program that is still open for writing.
void writeFile(const QString& path, const QByteArray& contents, bool executable = false) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(contents);
  f.close();
  if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

}  // namespace

// Lookup goes from the most exact locale to the plain name: de_DE has no key of its own and falls
// back to Name[de], de_AT.UTF-8 drops its encoding, and sr_RS@latin drops the country but keeps
// the modifier.
TEST(DesktopEntries, NameFollowsTheLocaleAndExecNamesTheProgram) {
  const std::pair<const char*, const char*> cases[] = {
      {"C", "Text Editor"},         {"en_US", "Text Editor"}, {"de_DE", "Texteditor"},
      {"de_AT", "Texteditor (AT)"}, {"de_AT.UTF-8", "Texteditor (AT)"}, {"sr_RS@latin", "Uređivač"},
  };
  for (const auto& [locale, name] : cases) {
    const auto e = parseDesktopEntry("org.gnome.TextEditor", kEntry, locale);
    ASSERT_TRUE(e) << locale;
    EXPECT_EQ(e->name, name) << locale;
    EXPECT_EQ(e->executable, "gnome-text-editor");
    EXPECT_EQ(e->startupWmClass, "gnome-text-editor");
  }
}

TEST(DesktopEntries, OnlyShownApplicationsCount) {
  // Each input is turned down for a different reason: a link, a hidden entry, no name, the wrong
  // group, and bytes that are no desktop file.
  const QByteArray cases[] = {
      "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.org\n",
      "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\nExec=gone\n",
      "[Desktop Entry]\nType=Application\nExec=nameless\n",
      "[Other Group]\nType=Application\nName=Wrong group\n",
      "\x01\x02 not a desktop file \xff\xfe",
  };
  for (const QByteArray& c : cases) EXPECT_FALSE(parseDesktopEntry("x", c, "C")) << c.constData();

  const auto script = parseDesktopEntry("s", "[Desktop Entry]\nType=Application\nName=A\\sB\nExec=python3 /opt/s.py\n", "C");
  ASSERT_TRUE(script);
  // The escape \s in a value stands for a space.
  EXPECT_EQ(script->name, "A B");
  EXPECT_EQ(script->executable, "");  // an interpreter names no application
}

// The order of the tests matters more than the order of the list. For "gedit"/"Gedit" the first
// entry fits by id and by program, yet the last one wins because its StartupWMClass equals the
// class.
TEST(DesktopEntries, MatchByWmClassThenIdThenProgram) {
  const QList<DesktopEntry> entries = {
      entry("org.gnome.gedit", "Gedit by id", "", "gedit"),
      entry("writer", "Writer", "libreoffice-writer", "soffice"),
      entry("term", "Terminal", "", "xterm"),
      entry("alt", "Gedit by class", "Gedit", ""),
  };
  struct Case {
    QString instance, klass;
    QStringList programs;
    QString expected;
  };
  // UXTerm fits no class and no id, so the program xterm decides. With soffice.bin the class has
  // already named Writer, and an unknown class with an unlisted program gives no entry.
  const Case cases[] = {
      {"gedit", "Gedit", {"gedit"}, "Gedit by class"},
      {"libreoffice", "libreoffice-writer", {"soffice.bin"}, "Writer"},
      {"xterm", "UXTerm", {"xterm"}, "Terminal"},
      {"", "", {"xterm"}, "Terminal"},
      {"unknown", "Unknown", {"python3"}, ""},
  };
  for (const Case& c : cases) {
    const auto m = matchDesktopEntry(entries, c.instance, c.klass, c.programs);
    EXPECT_EQ(m ? m->name : QString(), c.expected) << c.klass.toStdString();
  }
  // The reverse-domain id matches on its last part.
  const auto byId = matchDesktopEntry(entries.mid(0, 1), "gedit", "Gedit-x", {});
  // Only the instance name can match here: the class is Gedit-x and no programs are given.
  ASSERT_TRUE(byId);
  EXPECT_EQ(byId->name, "Gedit by id");
}

// The user's data home comes before the system folders, so "Mine" hides "System". An entry in a
// subfolder takes the folder into its id: kde4/tool.desktop becomes kde4-tool.
TEST(DesktopEntries, EarlierFolderHidesALaterEntryOfTheSameId) {
  test::ScopedHome home;
  QTemporaryDir system;
  const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
  qputenv("XDG_DATA_DIRS", system.path().toUtf8());
  writeFile(home.dataHome() + "/applications/probe.desktop", "[Desktop Entry]\nType=Application\nName=Mine\n");
  writeFile(system.path() + "/applications/probe.desktop", "[Desktop Entry]\nType=Application\nName=System\n");
  writeFile(system.path() + "/applications/kde4/tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\n");
  const QList<DesktopEntry> all = installedDesktopEntries();
  // Put back before the checks, so that a failed one cannot leave later tests with the temporary
  // folder.
  qputenv("XDG_DATA_DIRS", oldDirs);
  QStringList seen;
  for (const DesktopEntry& e : all) seen << e.id + "=" + e.name;
  // Sorted because the order in which the folders are listed is not what is tested.
  seen.sort();
  EXPECT_EQ(seen, (QStringList{"kde4-tool=Tool", "probe=Mine"}));
}

TEST(SettingsPanels, PanesMapToTheDesktopsSettings) {
  const QString ax = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
  const QString notif = "x-apple.systempreferences:com.apple.preference.notifications";
  const QString screen = "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
  // These functions answer whether a program is installed, so the mapping can be tested without
  // either desktop.
  const auto both = [](const QString&) { return true; };
  const auto onlyKde = [](const QString& p) { return p == "systemsettings"; };
  const auto none = [](const QString&) { return false; };
  using C = SettingsCommand;
  EXPECT_EQ(settingsPanelCommand(ax, "GNOME", both), (C{"gnome-control-center", {"universal-access"}}));
  // The desktop variable is a colon-separated list, and GNOME counts in second place too.
  EXPECT_EQ(settingsPanelCommand(notif, "ubuntu:GNOME", both), (C{"gnome-control-center", {"notifications"}}));
  EXPECT_EQ(settingsPanelCommand(ax, "KDE", both), (C{"systemsettings", {"kcm_access"}}));
  // XFCE has no panel program of its own here, so the one that is installed is used.
  EXPECT_EQ(settingsPanelCommand(notif, "XFCE", onlyKde), (C{"systemsettings", {"kcm_notifications"}}));
  const auto olderKde = [](const QString& p) { return p == "systemsettings5"; };
  EXPECT_EQ(settingsPanelCommand(ax, "KDE", olderKde), (C{"systemsettings5", {"kcm_access"}}));
  EXPECT_EQ(settingsPanelCommand(ax, "GNOME", none), std::nullopt);
  // Screen capture has no panel even when each program is reported as installed.
  EXPECT_EQ(settingsPanelCommand(screen, "GNOME", both), std::nullopt);
  EXPECT_EQ(settingsPanelCommand("x-apple.systempreferences:com.apple.other", "GNOME", both), std::nullopt);
}

// Through the real process launch: a stand-in settings program on PATH records its arguments.
TEST(SettingsPanels, OpenUrlStartsThePanelOrLogsOneLine) {
  QTemporaryDir bin;
  const QString record = bin.path() + "/args";
  // The script writes to a .part file and then renames it. The rename happens in one step, so once
  // the record exists it is complete and the waiting test cannot read half of it.
  writeFile(bin.path() + "/gnome-control-center", "#!/bin/sh\necho \"$@\" > '" + record.toUtf8() + ".part' && mv '" + record.toUtf8() + ".part' '" + record.toUtf8() + "'\n", true);
  const QByteArray oldPath = qgetenv("PATH");
  const QByteArray oldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
  qputenv("XDG_CURRENT_DESKTOP", "GNOME");
  // The temporary folder comes first so that its program wins; the system folders stay because the
  // script needs mv.
  qputenv("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");

  test::LogCapture log;
  EXPECT_TRUE(Workspace::openUrl(QUrl("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility")));
  EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(record); }));
  QFile f(record);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().trimmed(), "universal-access");
  EXPECT_TRUE(log.logLines().isEmpty());

  EXPECT_FALSE(Workspace::openUrl(QUrl("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture")));
  // This pane does have a panel, but now no program can be found to show it.
  qputenv("PATH", "/nonexistent");
  EXPECT_FALSE(Workspace::openUrl(QUrl("x-apple.systempreferences:com.apple.preference.notifications")));
  qputenv("PATH", oldPath);
  qputenv("XDG_CURRENT_DESKTOP", oldDesktop);
  // The successful launch added nothing, so the two lines come from the two refusals.
  ASSERT_EQ(log.logLines().size(), 2);
  EXPECT_EQ(log.logLines().at(0),
            "[Workspace] No settings panel on this desktop for "
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
}

TEST(SettingsPanels, OtherAddressesGoToTheDesktopsHandler) {
  QTemporaryDir bin;
  const QString record = bin.path() + "/args";
  writeFile(bin.path() + "/xdg-open", "#!/bin/sh\necho \"$@\" > '" + record.toUtf8() + ".part' && mv '" + record.toUtf8() + ".part' '" + record.toUtf8() + "'\n", true);
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");
  const bool opened = Workspace::openUrl(QUrl("https://example.org/learn"));
  // Restored before the checks, so a failing one does not carry the changed PATH into other tests.
  qputenv("PATH", oldPath);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(record); }));
  QFile f(record);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().trimmed(), "https://example.org/learn");
  // An empty address is refused.
  EXPECT_FALSE(Workspace::openUrl(QUrl()));
}
