#!/usr/bin/python3
"""End-to-end tests: the real glossmere binary, real Qt and GTK windows, the real
pointer and keyboard (xdotool) in the headless desktop. Nothing in the product is
replaced; the tests look only at what a user (or the desktop) can see: windows,
the accessibility tree and the data files.

    test_e2e.py GLOSSMERE QT_TARGET GTK_TARGET [unittest arguments]
"""
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

GLOSSMERE, QT_TARGET, GTK_TARGET = sys.argv[1:4]
del sys.argv[1:4]


def wait_for(predicate, timeout=15.0, step=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20).stdout


def visible_windows(pid):
    out = xdotool("search", "--onlyvisible", "--pid", str(pid))
    return [w for w in out.split() if w.strip()]


def accessible_nodes(pid, showing_only=False):
    """The process's accessible elements in reading order (depth first). With showing_only,
    elements not on screen are skipped with everything below them."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                if showing_only and node is not app and not node.get_state_set().contains(Atspi.StateType.SHOWING):
                    continue
                children = [node.get_child_at_index(k) for k in range(node.get_child_count())]
            except Exception:
                continue
            yield node
            stack.extend(reversed(children))


def accessible_texts(pid):
    """Every name and text the process exposes on the accessibility bus."""
    texts = []
    for node in accessible_nodes(pid):
        try:
            name = node.get_name()
            if name:
                texts.append(name)
            text = node.get_text_iface()
            if text is not None:
                value = Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
                if value:
                    texts.append(value)
        except Exception:
            continue
    return texts


def find_accessible(pid, name, role=None, showing_only=False):
    """The first element of the process with this name (and role name), or None."""
    for node in accessible_nodes(pid, showing_only):
        try:
            if node.get_name() == name and (role is None or node.get_role_name() == role):
                return node
        except Exception:
            continue
    return None


def press_accessible(node):
    """Presses a control the way a screen reader does: its "Press" action."""
    action = node.get_action_iface()
    for i in range(Atspi.Action.get_n_actions(action)):
        if Atspi.Action.get_action_name(action, i).lower() == "press":
            return Atspi.Action.do_action(action, i)
    raise AssertionError("no press action on %r" % node.get_name())


def dunst_windows():
    out = xdotool("search", "--onlyvisible", "--class", "Dunst")
    return [w for w in out.split() if w.strip()]


def window_geometry(window):
    out = xdotool("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def click_accessible(node):
    """Clicks the middle of an element with the real pointer."""
    extents = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
    xdotool("mousemove", str(extents.x + extents.width // 2), str(extents.y + extents.height // 2))
    time.sleep(0.2)
    xdotool("click", "1")


def window_titled(pid, title):
    out = xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", "^%s$" % title)
    return [w for w in out.split() if w.strip()]


def ordered_texts(pid):
    """The names the process shows on screen, in reading order."""
    texts = []
    for node in accessible_nodes(pid, showing_only=True):
        try:
            name = node.get_name()
        except Exception:
            continue
        if name:
            texts.append(name)
    return texts


def stat_value(pid, section, label):
    """The number shown beside a label of a statistics section."""
    texts = ordered_texts(pid)
    try:
        start = texts.index(section)
        at = texts.index(label, start)
    except ValueError:
        return None
    return texts[at + 1] if at + 1 < len(texts) else None


class Glossmere:
    """One run of the application with its own home folder."""

    def __init__(self, settings=None, files=None, env=None, fresh=False):
        """fresh: a new user's home, with no preferences or data at all."""
        self.home = tempfile.mkdtemp(prefix="glossmere-e2e-")
        self.config = os.path.join(self.home, "config")
        self.data = os.path.join(self.home, "data")
        if not fresh:
            os.makedirs(os.path.join(self.config, "Glossmere"))
            os.makedirs(os.path.join(self.data, "Glossmere"))
            prefs = {"onboardingComplete": True, "targetLanguage": "fr"}
            prefs.update(settings or {})
            with open(os.path.join(self.config, "Glossmere", "Glossmere.json"), "w") as f:
                json.dump(prefs, f)
        for name, content in (files or {}).items():
            with open(os.path.join(self.data, "Glossmere", name), "wb") as f:
                f.write(content)
        # The update check asks a port where nothing listens, never the network.
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=self.data,
                        GLOSSMERE_UPDATE_FEED="https://127.0.0.1:9/latest.json")
        self.env.update(env or {})
        self.stderr_path = os.path.join(self.home, "stderr.log")
        self.proc = None

    def start(self):
        self.stderr = open(self.stderr_path, "w")
        self.proc = subprocess.Popen([GLOSSMERE], env=self.env, stdout=subprocess.DEVNULL, stderr=self.stderr)
        # Ready once it shows on the accessibility bus (its start-up steps are done).
        wait_for(lambda: self.proc.poll() is not None or self._on_bus(), timeout=20)
        time.sleep(0.5)
        return self

    def _on_bus(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == self.proc.pid:
                    return True
            except Exception:
                pass
        return False

    def log(self):
        with open(self.stderr_path) as f:
            return f.read()

    def preferences(self):
        try:
            with open(os.path.join(self.config, "Glossmere", "Glossmere.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def records(self, name):
        path = os.path.join(self.data, "Glossmere", name)
        try:
            with open(path) as f:
                return json.load(f)
        except (OSError, ValueError):
            return []

    def entry(self, word):
        for e in self.records("confusion_log.json"):
            if e["word"] == word:
                return e
        return None

    def stop(self):
        code = self.proc.returncode if self.proc else None
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                code = self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                code = self.proc.wait()
        if self.proc:
            self.stderr.close()
        return code

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)


class Target:
    """A window showing known text; reports where its words are."""

    def __init__(self, argv, env=None):
        if argv[0].endswith(".py"):
            argv = ["/usr/bin/python3", *argv]
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     env=dict(os.environ, **(env or {})))
        line = self.proc.stdout.readline()
        self.proc.stdout.close()
        self.words = {w["word"]: (w["x"], w["y"]) for w in json.loads(line)["words"]}
        time.sleep(0.8)  # registered on the accessibility bus

    def point_at(self, word):
        x, y = self.words[word]
        xdotool("mousemove", str(x), str(y))
        time.sleep(0.3)

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def find_showing(pid, name, role=None):
    """The first element of the process with this name (and role name) that is on screen."""
    for node in accessible_nodes(pid):
        try:
            if (node.get_name() == name and (role is None or node.get_role_name() == role)
                    and node.get_state_set().contains(Atspi.StateType.SHOWING)):
                return node
        except Exception:
            continue
    return None


def press_button(pid, name, timeout=15.0):
    """Presses an enabled button through its accessibility action, as a screen reader would."""
    def enabled_button():
        node = find_showing(pid, name, "push button")
        if node is not None and node.get_state_set().contains(Atspi.StateType.ENABLED):
            return node
        return None
    button = wait_for(enabled_button, timeout=timeout)
    if button is None:
        raise AssertionError("no enabled button %r; shown: %s" % (name, accessible_texts(pid)))
    press_accessible(button)
    time.sleep(0.4)


def notification_summaries():
    """Closes what the notification server shows and lists the summaries in its history."""
    subprocess.run(["dunstctl", "close-all"], check=True, timeout=10)
    time.sleep(0.2)
    out = subprocess.run(["dunstctl", "history"], check=True, capture_output=True, text=True, timeout=10).stdout
    return [n["summary"]["data"] for n in json.loads(out)["data"][0]]


def press_hotkey(modifiers=("ctrl", "alt")):
    """The default hotkey, Ctrl+Alt+Space, unless other modifiers are named."""
    for m in modifiers:
        xdotool("keydown", m)
    xdotool("key", "space")
    for m in reversed(modifiers):
        xdotool("keyup", m)


class OtherXClient:
    """Another program's X connection (through Xlib), holding key grabs as that program would."""

    CONTROL, ALT = 1 << 2, 1 << 3
    _LOCK_VARIANTS = (0, 1 << 1, 1 << 4, (1 << 1) | (1 << 4))  # with Caps Lock, Num Lock, both

    def __init__(self):
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XStringToKeysym.restype = ctypes.c_ulong
        self.xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xlib.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                                       ctypes.c_int, ctypes.c_int]
        self.xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.xlib.XOpenDisplay(None)
        if not self.display:
            raise AssertionError("cannot open the X display")

    def grab(self, key, modifiers):
        keycode = self.xlib.XKeysymToKeycode(self.display, self.xlib.XStringToKeysym(key.encode()))
        root = self.xlib.XDefaultRootWindow(self.display)
        for variant in self._LOCK_VARIANTS:
            self.xlib.XGrabKey(self.display, keycode, modifiers | variant, root, 0, 1, 1)
        self.xlib.XSync(self.display, 0)  # the grabs are the server's before anyone else asks

    def close(self):
        self.xlib.XCloseDisplay(self.display)


# The window manager's configuration: no key bindings, so every key combination reaches
# the applications; a click focuses and raises, as in the stock configuration.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <keyboard/>
  <mouse>
    <context name="Frame"><mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind></context>
    <context name="Client"><mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind></context>
  </mouse>
</openbox_config>
"""


class WindowManager:
    """Openbox on the test display, for as long as one test runs."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="glossmere-openbox-")
        rc = os.path.join(self.folder, "rc.xml")
        with open(rc, "w") as f:
            f.write(OPENBOX_RC)
        self.proc = subprocess.Popen(["openbox", "--config-file", rc], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        # Ready once it names itself on the root window.
        running = wait_for(lambda: self.proc.poll() is not None or "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True, timeout=10).stdout)
        if not running or self.proc.poll() is not None:
            raise AssertionError("openbox did not start")

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class EndToEnd(unittest.TestCase):
    def setUp(self):
        self.app = None
        self.targets = []
        self.window_manager = None

    def tearDown(self):
        for t in self.targets:
            t.close()
        if self.app:
            self.app.stop()
            self.app.remove()
        if self.window_manager:
            self.window_manager.stop()

    def launch(self, **kwargs):
        self.app = Glossmere(**kwargs).start()
        self.assertIsNone(self.app.proc.poll(), self.app.log())
        return self.app

    def target(self, argv, env=None):
        t = Target(argv, env)
        self.targets.append(t)
        return t

    # The tray menu's items, as the keyboard reaches them from the top (separators are skipped).
    MENU = ["Glossmere Enabled", "Target Language", "Open Review Deck", "Usage Stats", "Setup Guide",
            "Settings\u2026", "Check for Updates\u2026", "Share Glossmere\u2026", "Quit"]

    def choose_menu_item(self, text):
        """Shows the running instance's menu by a second start, then picks an item with the keyboard:
        Qt leaves popup menus off the accessibility bus."""
        subprocess.run([GLOSSMERE], env=self.app.env, capture_output=True, timeout=20)
        self.assertTrue(wait_for(lambda: visible_windows(self.app.proc.pid), timeout=5), "no menu shown")
        time.sleep(0.3)
        xdotool("key", *(["Down"] * (self.MENU.index(text) + 1)), "Return")

    def assert_word_looked_up(self, word, expected_translation=None):
        app = self.app
        entry = wait_for(lambda: app.entry(word), timeout=20)
        self.assertIsNotNone(entry, "no log entry for %r; log:\n%s\nentries: %s"
                             % (word, app.log(), app.records("confusion_log.json")))
        if expected_translation is not None:
            self.assertEqual(entry["translation"], expected_translation)
        self.assertTrue(visible_windows(app.proc.pid), "no visible panel")
        texts = wait_for(lambda: [t for t in accessible_texts(app.proc.pid) if entry["translation"] in t], timeout=5)
        self.assertTrue(texts, "the panel does not show %r" % entry["translation"])
        # The three files are written one after the other, off the event loop.
        self.assertTrue(wait_for(lambda: word in [c["sourceText"] for c in app.records("review_deck.json")],
                                 timeout=5), app.records("review_deck.json"))
        self.assertTrue(wait_for(lambda: any(e["type"] == "lookup" for e in app.records("usage_events.json")),
                                 timeout=5))
        return entry

    def test_word_in_a_qt_window(self):
        self.launch()
        t = self.target([QT_TARGET, "--text", "The house is red."])
        t.point_at("house")
        press_hotkey()
        entry = self.assert_word_looked_up("house", "maison")
        self.assertEqual(entry["seenCount"], 1)
        card = [c for c in self.app.records("review_deck.json") if c["sourceText"] == "house"][0]
        self.assertEqual(card["direction"], "englishToTarget")
        self.assertEqual(card["targetLanguage"], "fr")

    def test_twenty_fifth_lookup_opens_the_celebration_window(self):
        self.launch(settings={"successfulWordLookupCount": 24})
        t = self.target([QT_TARGET, "--text", "The house is red."])
        t.point_at("house")
        press_hotkey()
        self.assert_word_looked_up("house", "maison")
        windows = wait_for(lambda: [w for w in visible_windows(self.app.proc.pid)
                                    if xdotool("getwindowname", w).strip() == "Lookup Milestone"], timeout=10)
        self.assertEqual(len(windows), 1, self.app.log())
        self.assertTrue(wait_for(lambda: "25 lookups!" in accessible_texts(self.app.proc.pid), timeout=5))
        # In front of the application the user was working in: it has the keyboard.
        self.assertEqual(xdotool("getwindowfocus").strip(), windows[0])
        self.assertTrue(wait_for(lambda: self.app.preferences().get("shownLookupMilestones") == [25], timeout=5),
                        self.app.preferences())
        self.assertEqual(self.app.preferences()["successfulWordLookupCount"], 25)

    def test_word_in_a_gtk_window(self):
        self.launch()
        t = self.target([GTK_TARGET, "--text", "My garden is green."])
        t.point_at("garden")
        press_hotkey()
        self.assert_word_looked_up("garden")

    def test_selected_passage_in_a_gtk_window(self):
        self.launch()
        passage = "The house is red."
        t = self.target([GTK_TARGET, "--text", passage + " It is big.", "--select", "0", str(len(passage))])
        # The pointer rests where the selection was made, as after a drag.
        t.point_at("red")
        press_hotkey()
        entry = wait_for(lambda: self.app.entry(passage), timeout=20)
        self.assertIsNotNone(entry, self.app.log())
        self.assertTrue(visible_windows(self.app.proc.pid), "no visible passage panel")
        # A passage is not a flashcard unless auto-save is on.
        self.assertNotIn(passage, [c["sourceText"] for c in self.app.records("review_deck.json")])

    # Under a window manager the hotkey's key grab takes the keyboard focus from the
    # application for as long as the keys are down; GTK then reports its text view
    # unfocused. At 2x, GTK and Qt count positions in their own units (X pixels / 2).
    # The hotkey is set to Ctrl+Alt+Space here: window managers often keep Alt+Space.
    WM_HOTKEY = {"customHotkeyKeyCode": 49, "customHotkeyModifiers": 6144}
    SCALES = [("at 1x", {}, (100, 300)),
              ("at 2x", {"GDK_SCALE": "2", "QT_SCALE_FACTOR": "2"}, (20, 60))]
    TOOLKITS = [("GTK", GTK_TARGET), ("Qt", QT_TARGET)]

    def look_up_under_a_window_manager(self, case):
        """Runs case(name, target program, environment, window position) for every toolkit and
        scale, each with a fresh application under openbox."""
        self.window_manager = WindowManager()
        for scale_name, scale_env, at in self.SCALES:
            for toolkit, program in self.TOOLKITS:
                with self.subTest(toolkit=toolkit, scale=scale_name):
                    # The whole desktop at that scale, Glossmere's panels too.
                    self.launch(settings=self.WM_HOTKEY, env=scale_env)
                    try:
                        case(program, scale_env, at)
                    finally:
                        for t in self.targets:
                            t.close()
                        self.targets = []
                        self.app.stop()
                        self.app.remove()
                        self.app = None

    def test_selected_passage_under_a_window_manager(self):
        def case(program, env, at):
            # A word first, as in a session that has looked words up before.
            t = self.target([program, "--text", "My garden is green.", "--at", str(at[0]), str(at[1])], env)
            self.look_up_word_under_the_pointer(t, "garden")
            t.close()
            self.targets.remove(t)
            passage = "The house is red."
            t = self.target([program, "--text", passage + " It is big.", "--select", "0", str(len(passage)),
                             "--at", str(at[0]), str(at[1])], env)
            t.point_at("big")
            press_hotkey(("ctrl", "alt"))
            entry = wait_for(lambda: self.app.entry(passage), timeout=20)
            self.assertIsNotNone(entry, "no entry for the passage; entries: %s\nlog:\n%s"
                                 % ([e["word"] for e in self.app.records("confusion_log.json")], self.app.log()))
        self.look_up_under_a_window_manager(case)

    def look_up_word_under_the_pointer(self, target, word):
        target.point_at(word)
        press_hotkey(("ctrl", "alt"))
        entry = wait_for(lambda: self.app.entry(word), timeout=20)
        self.assertIsNotNone(entry, "no entry for %r; entries: %s\nlog:\n%s"
                             % (word, [e["word"] for e in self.app.records("confusion_log.json")], self.app.log()))
        time.sleep(3.5)  # the word panel has gone

    def test_word_under_the_pointer_under_a_window_manager(self):
        def case(program, env, at):
            t = self.target([program, "--text", "What a beautiful garden. The weather is nice today.",
                             "--at", str(at[0]), str(at[1])], env)
            for word in ("beautiful", "weather"):
                self.look_up_word_under_the_pointer(t, word)
        self.look_up_under_a_window_manager(case)

    def test_word_in_a_picture_is_read_from_the_screen(self):
        self.launch()
        t = self.target([QT_TARGET, "--image", "The window is open."])
        t.point_at("window")
        press_hotkey()
        entry = wait_for(lambda: self.app.entry("window"), timeout=25)
        self.assertIsNotNone(entry, "log:\n%s\nentries: %s" % (self.app.log(), self.app.records("confusion_log.json")))

    def test_damaged_deck_is_moved_aside_and_the_application_runs_on(self):
        self.launch(files={"review_deck.json": b"{not a deck"})
        folder = os.path.join(self.app.data, "Glossmere")
        copies = wait_for(lambda: [f for f in os.listdir(folder) if f.startswith("review_deck.json.corrupt-")])
        self.assertEqual(len(copies), 1, os.listdir(folder))
        with open(os.path.join(folder, copies[0]), "rb") as f:
            self.assertEqual(f.read(), b"{not a deck")
        self.assertIn("[ReviewDeckStore] Could not decode JSON; preserved the original at " +
                      os.path.join(folder, copies[0]), self.app.log())
        time.sleep(1)
        self.assertIsNone(self.app.proc.poll())

    def test_a_new_user_sets_up_through_the_guide_and_looks_up_a_french_word(self):
        app = self.launch(fresh=True)
        pid = app.proc.pid
        # The first start opens the guide by itself.
        guide = wait_for(lambda: find_showing(pid, "Setup Guide"), timeout=15)
        self.assertIsNotNone(guide, "no setup guide; shown: %s" % accessible_texts(pid))
        press_button(pid, "Get Started")
        # Language: pick French and wait for its model to be prepared.
        self.assertIsNotNone(wait_for(lambda: find_showing(pid, "Choose your learning language")))
        press_button(pid, "French")
        self.assertEqual(wait_for(lambda: app.preferences().get("targetLanguage")), "fr")
        ready = wait_for(lambda: find_showing(pid, "Language model ready"), timeout=60)
        self.assertIsNotNone(ready, "not prepared; shown: %s\nlog:\n%s" % (accessible_texts(pid), app.log()))
        press_button(pid, "Continue")
        # Hotkey: kept as it is.
        self.assertIsNotNone(wait_for(lambda: find_showing(pid, "Your lookup hotkey")))
        self.assertIsNotNone(find_showing(pid, "Ctrl+Alt+Space"))
        press_button(pid, "Continue")
        # Reminders, then the notification permission is asked for.
        self.assertIsNotNone(wait_for(lambda: find_showing(pid, "Flashcard reminders")))
        press_button(pid, "Continue")
        self.assertIsNotNone(wait_for(lambda: find_showing(
            pid, "Hover over any word and press Ctrl+Alt+Space to see its French translation.")))
        press_button(pid, "Start using Glossmere")
        self.assertTrue(wait_for(lambda: app.preferences().get("onboardingComplete") is True),
                        app.preferences())
        self.assertTrue(wait_for(lambda: find_showing(pid, "Setup Guide") is None), "the guide stays open")
        self.assertTrue(app.preferences().get("notificationPermissionGranted"), app.preferences())

        # A lookup over a GTK window now shows French.
        t = self.target([GTK_TARGET, "--text", "My house is red."])
        t.point_at("house")
        press_hotkey()
        entry = self.assert_word_looked_up("house", "maison")
        card = [c for c in app.records("review_deck.json") if c["sourceText"] == "house"][0]
        self.assertEqual(card["targetLanguage"], "fr")
        # "hello", translated to prepare the model, is recorded nowhere.
        self.assertIsNone(app.entry("hello"))
        self.assertEqual(entry["seenCount"], 1)

    def test_a_new_users_first_day(self):
        """A new user's whole first session, as they would go through it, with nothing prepared."""
        app = self.launch(fresh=True)
        pid = app.proc.pid
        # The first start opens the setup guide by itself.
        self.assertIsNotNone(wait_for(lambda: find_showing(pid, "Setup Guide"), timeout=15),
                             "no setup guide; shown: %s" % accessible_texts(pid))
        press_button(pid, "Get Started")
        self.assertIsNotNone(wait_for(lambda: find_showing(pid, "Choose your learning language")))
        press_button(pid, "French")
        self.assertIsNotNone(wait_for(lambda: find_showing(pid, "Language model ready"), timeout=60),
                             "not prepared; shown: %s\nlog:\n%s" % (accessible_texts(pid), app.log()))
        press_button(pid, "Continue")
        self.assertIsNotNone(wait_for(lambda: find_showing(pid, "Your lookup hotkey")))
        press_button(pid, "Continue")
        # Reminders every 15 minutes: the first entry of the frequency pop-up.
        # Qt names a combo box by its current entry.
        picker = wait_for(lambda: find_showing(pid, "Every 4 hours (default)", "combo box"))
        self.assertIsNotNone(picker, "no frequency pop-up; shown: %s" % accessible_texts(pid))
        click_accessible(picker)
        time.sleep(0.5)
        xdotool("key", "Home", "Return")
        self.assertEqual(wait_for(lambda: app.preferences().get("notificationIntervalHours") == 0.25, timeout=5)
                         and app.preferences()["notificationIntervalHours"], 0.25, app.preferences())
        press_button(pid, "Continue")
        press_button(pid, "Start using Glossmere")
        self.assertTrue(wait_for(lambda: app.preferences().get("onboardingComplete") is True), app.preferences())
        self.assertTrue(wait_for(lambda: not window_titled(pid, "Setup Guide")), "the guide stays open")

        # A word and a selected passage, looked up in a GTK window.
        t = self.target([GTK_TARGET, "--text", "My house is red."])
        t.point_at("house")
        press_hotkey()
        self.assert_word_looked_up("house", "maison")
        t.close()
        self.targets.remove(t)
        time.sleep(3.5)  # the word panel has gone
        passage = "The cat is black."
        t = self.target([GTK_TARGET, "--text", passage + " It sleeps.", "--select", "0", str(len(passage))])
        t.point_at("black")
        press_hotkey()
        passage_entry = wait_for(lambda: app.entry(passage), timeout=20)
        self.assertIsNotNone(passage_entry, app.log())
        self.assertTrue(passage_entry["translation"], passage_entry)
        t.close()
        self.targets.remove(t)

        # The shortest choice is 15 minutes; for the test the interval is shortened in the file
        # between two runs. A returning user's start opens no window.
        self.assertIn(app.stop(), (0, -signal.SIGTERM))
        prefs = app.preferences()
        prefs["notificationIntervalHours"] = 1 / 60
        with open(os.path.join(app.config, "Glossmere", "Glossmere.json"), "w") as f:
            json.dump(prefs, f)
        subprocess.run(["dunstctl", "close-all"], capture_output=True, timeout=10)
        app.start()
        pid = app.proc.pid
        self.assertIsNone(app.proc.poll(), app.log())
        time.sleep(1)
        self.assertEqual(visible_windows(pid), [], "a window opened at launch")

        # The new card's reminder comes from the desktop's notification server and is answered there.
        self.assertTrue(wait_for(dunst_windows, timeout=90), "no reminder; log:\n" + app.log())
        runtime = os.environ.get("XDG_RUNTIME_DIR", "/tmp")
        with open(os.path.join(runtime, "dunst-menu-choice"), "w") as f:
            f.write(",FLASHCARD_KNOW_IT]")
        try:
            subprocess.run(["dunstctl", "context"], capture_output=True, timeout=10)
            house = lambda: [c for c in app.records("review_deck.json") if c["sourceText"] == "house"]
            self.assertTrue(wait_for(lambda: house() and house()[0]["status"] == "knowIt", timeout=10),
                            "the answer did not reach the deck: %s\n%s" % (app.records("review_deck.json"), app.log()))
        finally:
            os.remove(os.path.join(runtime, "dunst-menu-choice"))
        # The review event is written just after the deck.
        self.assertTrue(wait_for(lambda: any(e["type"] == "review" for e in app.records("usage_events.json")),
                                 timeout=5), app.records("usage_events.json"))

        # The review deck from the tray menu: nothing left to review.
        self.choose_menu_item("Open Review Deck")
        self.assertTrue(wait_for(lambda: window_titled(pid, "Review Deck"), timeout=5), "no Review Deck window")
        self.assertTrue(wait_for(lambda: find_showing(pid, "No cards yet") or find_showing(pid, "Session complete"),
                                 timeout=5), "shown: %s" % accessible_texts(pid))

        # The statistics count the two lookups of today.
        self.choose_menu_item("Usage Stats")
        self.assertTrue(wait_for(lambda: window_titled(pid, "Usage Stats"), timeout=5), "no Usage Stats window")
        self.assertEqual(wait_for(lambda: stat_value(pid, "Lookups", "Today") == "2", timeout=5)
                         and stat_value(pid, "Lookups", "Today"), "2", ordered_texts(pid))

        # The deck exported as Anki text through the save dialog.
        self.choose_menu_item("Open Review Deck")
        tab = wait_for(lambda: find_showing(pid, "Export", "page tab"))
        self.assertIsNotNone(tab, "no Export tab; shown: %s" % accessible_texts(pid))
        click_accessible(tab)
        anki = wait_for(lambda: find_showing(pid, "Anki \u2013 tab-separated text  (.txt)", "radio button"))
        self.assertIsNotNone(anki, "no Anki choice; shown: %s" % accessible_texts(pid))
        click_accessible(anki)
        press_button(pid, "Export 1 card as Anki text\u2026")
        self.assertTrue(wait_for(lambda: window_titled(pid, "Export"), timeout=5), "no save dialog")
        press_button(pid, "Save")
        exported = os.path.join(app.home, "glossmere_cards_anki.txt")
        self.assertTrue(wait_for(lambda: os.path.exists(exported), timeout=5), "nothing exported; log:\n" + app.log())
        with open(exported, encoding="utf-8") as f:
            self.assertEqual(f.read(), "house\tmaison")

    def test_one_instance_per_session_and_a_clean_quit(self):
        self.launch()
        second = subprocess.run([GLOSSMERE], env=self.app.env, capture_output=True, text=True, timeout=20)
        self.assertEqual(second.returncode, 0)
        self.assertIn("already running", second.stderr)
        self.assertIsNone(self.app.proc.poll())
        # The running one shows its menu at the pointer instead.
        self.assertTrue(wait_for(lambda: visible_windows(self.app.proc.pid), timeout=5), "no menu shown")
        self.assertEqual(self.app.stop(), 0)

    def test_settings_change_the_hotkey(self):
        self.launch()
        self.choose_menu_item("Settings\u2026")
        windows = wait_for(lambda: window_titled(self.app.proc.pid, "Settings"), timeout=5)
        self.assertTrue(windows, "no Settings window")
        # Its first configure may still be on the way when it maps.
        self.assertTrue(wait_for(lambda: "Geometry: 480x520" in xdotool("getwindowgeometry", windows[0]), timeout=3),
                        xdotool("getwindowgeometry", windows[0]))
        change = wait_for(lambda: find_accessible(self.app.proc.pid, "Change\u2026", "push button"), timeout=5)
        self.assertIsNotNone(change, "no Change\u2026 button")
        click_accessible(change)
        self.assertTrue(wait_for(lambda: find_accessible(self.app.proc.pid, "Press combo\u2026", "push button"),
                                 timeout=5), "the capture did not start")
        xdotool("key", "ctrl+alt+k")
        # The key and the mask are two settings, each saved as it is set: wait for both.
        prefs = wait_for(lambda: (lambda p: p.get("customHotkeyKeyCode") == 40
                                  and p.get("customHotkeyModifiers") == 6144 and p)(self.app.preferences()),
                         timeout=5)
        self.assertTrue(prefs, self.app.preferences())
        self.assertTrue(wait_for(lambda: find_accessible(self.app.proc.pid, "Ctrl+Alt+K"), timeout=5),
                        "the new hotkey is not shown")

        # Shown over the settings window.
        t = self.target([QT_TARGET, "--text", "The house is red."])
        t.point_at("house")
        xdotool("key", "ctrl+alt+k")
        self.assert_word_looked_up("house", "maison")
        t.point_at("red")
        press_hotkey()
        time.sleep(3)
        self.assertIsNone(self.app.entry("red"), "the default hotkey still looks up")
        # The same word with the new hotkey: the pointer was in the right place.
        xdotool("key", "ctrl+alt+k")
        self.assertIsNotNone(wait_for(lambda: self.app.entry("red"), timeout=20), self.app.log())

    def test_tray_menu_switches_lookups_off_opens_windows_and_quits(self):
        self.launch()
        self.choose_menu_item("Glossmere Enabled")
        self.assertTrue(wait_for(lambda: self.app.preferences().get("translationHelperEnabled") is False, timeout=5),
                        self.app.preferences())
        t = self.target([QT_TARGET, "--text", "The house is red."])
        t.point_at("house")
        press_hotkey()
        time.sleep(3)
        self.assertIsNone(self.app.entry("house"), "a lookup ran while switched off")
        self.choose_menu_item("Glossmere Enabled")
        self.assertTrue(wait_for(lambda: self.app.preferences().get("translationHelperEnabled") is True, timeout=5))
        t.point_at("house")
        press_hotkey()
        self.assert_word_looked_up("house", "maison")
        self.choose_menu_item("Open Review Deck")
        self.assertTrue(wait_for(lambda: window_titled(self.app.proc.pid, "Review Deck"), timeout=5),
                        "no Review Deck window")
        self.choose_menu_item("Usage Stats")
        self.assertTrue(wait_for(lambda: window_titled(self.app.proc.pid, "Usage Stats"), timeout=5),
                        "no Usage Stats window")
        self.choose_menu_item("Setup Guide")
        self.assertTrue(wait_for(lambda: window_titled(self.app.proc.pid, "Setup Guide"), timeout=5),
                        "no Setup Guide window")
        self.choose_menu_item("Check for Updates\u2026")
        self.assertTrue(wait_for(lambda: window_titled(self.app.proc.pid, "Software Update"), timeout=5),
                        "no Software Update window")
        # The share menu opens at the pointer; Escape puts it away.
        before = len(visible_windows(self.app.proc.pid))
        self.choose_menu_item("Share Glossmere\u2026")
        self.assertTrue(wait_for(lambda: len(visible_windows(self.app.proc.pid)) > before, timeout=5),
                        "no share menu")
        xdotool("key", "Escape")
        self.assertTrue(wait_for(lambda: len(visible_windows(self.app.proc.pid)) == before, timeout=5))
        # The last item, reached from the top.
        self.choose_menu_item("Quit")
        self.assertEqual(self.app.proc.wait(timeout=10), 0, self.app.log())


    def test_a_clicked_reminder_opens_the_review_deck_and_a_screen_reader_answers_it(self):
        card_id = "2B1E8C0A-4F7D-4E3B-9C55-0D6A1F2E3B4C"
        deck = [{"id": card_id, "sourceText": "house", "translation": "maison", "targetLanguage": "fr",
                 "direction": "englishToTarget", "status": "new", "nextNotificationDate": 700000000.0,
                 "dateAdded": 700000000.0}]
        subprocess.run(["dunstctl", "close-all"], capture_output=True, timeout=10)
        # The shortest interval the planner takes: the first reminder a minute after start.
        self.launch(settings={"notificationIntervalHours": 1 / 60},
                    files={"review_deck.json": json.dumps(deck).encode()})
        try:
            popups = wait_for(dunst_windows, timeout=90)
            self.assertTrue(popups, "no reminder on screen; log:\n" + self.app.log())
            # A click on the reminder's body (the test desktop's server takes it as the default action).
            x, y, width, _ = window_geometry(popups[0])
            xdotool("mousemove", str(x + width // 2), str(y + 12))
            xdotool("click", "1")
            pid = self.app.proc.pid
            shown = wait_for(lambda: window_titled(pid, "Review Deck"), timeout=15)
            self.assertTrue(shown, "no review window; log:\n" + self.app.log())
            # The click marked the card shown before the window opened.
            self.assertTrue(wait_for(lambda: "lastShownDate" in self.app.records("review_deck.json")[0], timeout=5),
                            self.app.records("review_deck.json"))

            card = wait_for(lambda: find_accessible(pid, "Card front: house"), timeout=10)
            self.assertIsNotNone(card, "the card is not on screen: %s" % accessible_texts(pid))
            self.assertEqual(card.get_role_name(), "push button")
            self.assertEqual(card.get_description(), "Click to flip")
            press_accessible(card)
            back = wait_for(lambda: find_accessible(pid, "Card back: maison"), timeout=10)
            self.assertIsNotNone(back, "the card did not flip: %s" % accessible_texts(pid))
            know = wait_for(lambda: find_accessible(pid, "I know this", "push button"), timeout=10)
            self.assertIsNotNone(know)
            press_accessible(know)

            known = wait_for(lambda: [c for c in self.app.records("review_deck.json") if c["status"] == "knowIt"])
            self.assertTrue(known, self.app.records("review_deck.json"))
            self.assertEqual(known[0]["id"], card_id)
            self.assertTrue(wait_for(lambda: any(e["type"] == "review" for e in self.app.records("usage_events.json"))))
            done = wait_for(lambda: find_accessible(pid, "Session complete"), timeout=10)
            self.assertIsNotNone(done, accessible_texts(pid))
        finally:
            subprocess.run(["dunstctl", "close-all"], capture_output=True, timeout=10)

    def test_a_hotkey_held_by_another_program_is_told_in_a_notification(self):
        other = OtherXClient()
        try:
            other.grab("space", OtherXClient.CONTROL | OtherXClient.ALT)
            self.launch()
            title = "The hotkey Ctrl+Alt+Space is not available"
            self.assertTrue(wait_for(lambda: title in notification_summaries(), timeout=10), self.app.log())
            self.assertIn("[HotkeyManager] Could not register the hotkey Ctrl+Alt+Space at launch", self.app.log())
            self.assertIsNone(self.app.proc.poll())
        finally:
            other.close()

    def test_wayland_session_is_told_once_and_the_application_runs_on(self):
        # An X11 client of a Wayland session, as through Xwayland: the X display
        # is the test desktop's, WAYLAND_DISPLAY says the session is Wayland.
        hotkey_notice = "The hotkey Ctrl+Alt+Space is not available"
        hotkey_notices = notification_summaries().count(hotkey_notice)
        self.launch(env={"WAYLAND_DISPLAY": "wayland-glossmere-test"})
        title = "The hotkey needs an X11 session"
        line = ("[AppDelegate] Wayland session: the global hotkey and reading words from the screen need an "
                "X11 session; Glossmere keeps running.")
        self.assertTrue(wait_for(lambda: title in notification_summaries(), timeout=10), self.app.log())
        time.sleep(2)
        self.assertEqual(notification_summaries().count(title), 1)
        # The session notice says why there is no hotkey; no second notice repeats it.
        self.assertEqual(notification_summaries().count(hotkey_notice), hotkey_notices)
        self.assertEqual(self.app.log().count(line), 1, self.app.log())
        self.assertIsNone(self.app.proc.poll())
        # The tray menu still opens: a second start shows it at the pointer.
        second = subprocess.run([GLOSSMERE], env=self.app.env, capture_output=True, text=True, timeout=20)
        self.assertEqual(second.returncode, 0)
        self.assertTrue(wait_for(lambda: visible_windows(self.app.proc.pid), timeout=5), "no menu shown")
        self.assertEqual(self.app.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
