#!/usr/bin/python3
"""A GTK 3 window for the end-to-end tests: a text view holding the given text.
With --select START END the range is selected and the view focused, as a user
would leave a selection; --at X Y places the window (in its own units). Prints the
screen centre of each word, in X pixels, as one JSON line."""
import json
import re
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    args = sys.argv[1:]
    text = "The house is red."
    title = "Glossmere GTK target"
    select = None
    at = (100, 400)
    i = 0
    while i < len(args):
        if args[i] == "--text":
            text = args[i + 1]
            i += 2
        elif args[i] == "--title":
            title = args[i + 1]
            i += 2
        elif args[i] == "--at":
            at = (int(args[i + 1]), int(args[i + 2]))
            i += 3
        elif args[i] == "--select":
            select = (int(args[i + 1]), int(args[i + 2]))
            i += 3
        else:
            i += 1

    window = Gtk.Window(title=title)
    window.set_default_size(900, 200)
    window.move(*at)
    view = Gtk.TextView()
    view.set_editable(False)
    view.set_cursor_visible(True)
    view.get_buffer().set_text(text)
    window.add(view)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()

    def report():
        buf = view.get_buffer()
        if select:
            buf.select_range(buf.get_iter_at_offset(select[0]), buf.get_iter_at_offset(select[1]))
            view.grab_focus()
        words = []
        _, ox, oy = view.get_window(Gtk.TextWindowType.TEXT).get_origin()
        # GTK's units are X pixels divided by its scale (GDK_SCALE).
        scale = view.get_scale_factor()
        for m in re.finditer(r"[\w']+", text):
            rect = view.get_iter_location(buf.get_iter_at_offset(m.start()))
            end = view.get_iter_location(buf.get_iter_at_offset(m.end()))
            wx, wy = view.buffer_to_window_coords(Gtk.TextWindowType.TEXT, rect.x, rect.y)
            ex, _ = view.buffer_to_window_coords(Gtk.TextWindowType.TEXT, end.x, end.y)
            words.append({"word": m.group(0),
                          "x": (ox + (wx + ex) // 2) * scale,
                          "y": (oy + wy + rect.height // 2) * scale})
        print(json.dumps({"words": words}), flush=True)
        return False

    GLib.timeout_add(400, report)
    Gtk.main()


if __name__ == "__main__":
    main()
