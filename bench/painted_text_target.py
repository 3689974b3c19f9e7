#!/usr/bin/python3
"""A GTK 3 window whose words are painted, not text: the accessibility bus sees a
drawing area without a label, so a lookup over it takes the text-recognition road.
Three lines of words; prints the screen centre of each word as one JSON line."""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import GLib, Gtk, Pango, PangoCairo  # noqa: E402

LINES = [
    "house water table window garden street music friend",
    "winter summer family money letter answer morning evening",
    "mountain river flower forest animal doctor teacher country",
]
X0, Y0, STEP = 40, 40, 48


def main():
    window = Gtk.Window(title="Glossmere painted text")
    window.set_default_size(900, 220)
    window.move(100, 400)
    area = Gtk.DrawingArea()
    window.add(area)
    font = Pango.FontDescription("DejaVu Sans 15px")
    boxes = []

    def draw(widget, cr):
        cr.set_source_rgb(1, 1, 1)
        cr.paint()
        cr.set_source_rgb(0, 0, 0)
        for i, line in enumerate(LINES):
            layout = PangoCairo.create_layout(cr)
            layout.set_font_description(font)
            layout.set_text(line, -1)
            cr.move_to(X0, Y0 + i * STEP)
            PangoCairo.show_layout(cr, layout)
            if len(boxes) < sum(len(l.split()) for l in LINES):
                offset = 0
                for word in line.split():
                    start = line.index(word, offset)
                    offset = start + len(word)
                    a = layout.index_to_pos(len(line[:start].encode()))
                    b = layout.index_to_pos(len(line[:offset].encode()))
                    x = X0 + (a.x + b.x) / 2 / Pango.SCALE
                    y = Y0 + i * STEP + (a.y + a.height / 2) / Pango.SCALE
                    boxes.append((word, x, y))
        return False

    area.connect("draw", draw)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()

    def report():
        if not boxes:
            return True
        _, ox, oy = area.get_window().get_origin()
        print(json.dumps({"words": [{"word": w, "x": int(ox + x), "y": int(oy + y)} for w, x, y in boxes]}),
              flush=True)
        return False

    GLib.timeout_add(400, report)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
