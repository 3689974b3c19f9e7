#!/bin/sh
# dunst's menu ("dmenu") in the headless test desktop. dunst writes one line per
# action of the shown notifications ("#<title> (<summary>) [<id>,<action>]") and
# invokes the line it reads back. The offered lines are kept in
# $XDG_RUNTIME_DIR/dunst-menu-input; when a test has written a text into
# $XDG_RUNTIME_DIR/dunst-menu-choice, the first line holding it is chosen,
# otherwise the lines are echoed back as they came.
input="$(cat)"
dir="${XDG_RUNTIME_DIR:-/tmp}"
printf '%s\n' "$input" > "$dir/dunst-menu-input"
if [ -s "$dir/dunst-menu-choice" ]; then
  printf '%s\n' "$input" | grep -F -e "$(cat "$dir/dunst-menu-choice")" | head -n 1
else
  printf '%s\n' "$input"
fi
