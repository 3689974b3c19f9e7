#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what the desktop needs.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/glossmere" ] || fail "no executable bin/glossmere"
icon="$prefix/share/icons/hicolor/scalable/apps/glossmere.svg"
[ -s "$icon" ] || fail "no icon at $icon"
grep -q "<svg" "$icon" || fail "icon is not an SVG"
entry="$prefix/share/applications/glossmere.desktop"
[ -s "$entry" ] || fail "no desktop entry at $entry"

# The [Desktop Entry] group's keys.
value() { sed -n '/^\[Desktop Entry\]/,/^\[/p' "$entry" | sed -n "s/^$1=//p" | head -n1; }
[ "$(value Type)" = "Application" ] || fail "Type is not Application"
[ "$(value Name)" = "Glossmere" ] || fail "Name is not Glossmere"
[ "$(value Terminal)" = "false" ] || fail "Terminal is not false"
[ "$(value Icon)" = "glossmere" ] || fail "Icon does not name the installed icon"
value Categories | tr ';' '\n' | grep -qx "Education" || fail "Categories has no Education"
exec_line="$(value Exec)"
[ -n "$exec_line" ] || fail "no Exec line"
program="${exec_line%% *}"
[ "$program" = "glossmere" ] || fail "Exec does not start the installed program"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
fi
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
