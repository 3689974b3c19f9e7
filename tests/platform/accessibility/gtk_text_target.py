#!/usr/bin/python3
# A GTK 3 window with known texts for the accessibility tests, driven over stdin
# with the same commands as the Qt target (point, button, blank, select), plus
#   password      -> "at X Y": the middle of a password entry holding text
#   open X Y TEXT -> "at X Y": opens a second window at X, Y showing TEXT; the point of its second character
#   close         -> "ok": closes the second window
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

text = sys.argv[1] if len(sys.argv) > 1 else "Hello, world!"
x = int(sys.argv[2]) if len(sys.argv) > 2 else 700
y = int(sys.argv[3]) if len(sys.argv) > 3 else 40

window = Gtk.Window(title="")
window.set_default_size(560, 340)
window.move(x, y)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
view = Gtk.TextView()
view.set_size_request(-1, 120)
view.set_wrap_mode(Gtk.WrapMode.WORD)
buffer = view.get_buffer()
buffer.set_text(text)
button = Gtk.Button(label="Open file")
blank = Gtk.DrawingArea()
blank.set_size_request(-1, 80)
password = Gtk.Entry()
password.set_visibility(False)
password.set_text("hunter2 secret words")
for w in (view, button, blank, password):
    box.pack_start(w, False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()


def reply(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def reply_at(point):
    """In X pixels: GTK's units times its scale (GDK_SCALE)."""
    scale = window.get_scale_factor()
    reply("at %d %d" % (point[0] * scale, point[1] * scale))


def centre_of(widget):
    origin = widget.get_window().get_origin()
    alloc = widget.get_allocation()
    # Allocation is relative to the toplevel's GdkWindow for no-window widgets.
    if widget.get_has_window():
        return origin.x + alloc.width // 2, origin.y + alloc.height // 2
    top = window.get_window().get_origin()
    return top.x + alloc.x + alloc.width // 2, top.y + alloc.y + alloc.height // 2


second = None


def point_in(text_view, offset):
    buf = text_view.get_buffer()
    loc = text_view.get_iter_location(buf.get_iter_at_offset(offset))
    wx, wy = text_view.buffer_to_window_coords(Gtk.TextWindowType.TEXT, loc.x + loc.width // 2,
                                               loc.y + loc.height // 2)
    origin = text_view.get_window(Gtk.TextWindowType.TEXT).get_origin()
    return origin.x + wx, origin.y + wy


def on_input(source, condition):
    global second
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    command, _, arg = line.rstrip("\n").partition(" ")
    if command == "point":
        reply_at(point_in(view, text.index(arg) + 1))
    elif command == "open":
        sx, sy, shown = arg.split(" ", 2)
        second = Gtk.Window(title="")
        second.set_default_size(400, 120)
        second.move(int(sx), int(sy))
        second_view = Gtk.TextView()
        second_view.get_buffer().set_text(shown)
        second.add(second_view)
        second.show_all()
        while Gtk.events_pending():
            Gtk.main_iteration()
        reply_at(point_in(second_view, 1))
    elif command == "close":
        second.destroy()
        second = None
        reply("ok")
    elif command in ("button", "blank", "password"):
        widget = {"button": button, "blank": blank, "password": password}[command]
        reply_at(centre_of(widget))
    elif command == "select":
        i = text.index(arg)
        window.present()
        view.grab_focus()
        buffer.select_range(buffer.get_iter_at_offset(i), buffer.get_iter_at_offset(i + len(arg)))
        reply("ok")
    else:
        reply("error")
    return True


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
GLib.idle_add(lambda: reply("ready") and False)
Gtk.main()
