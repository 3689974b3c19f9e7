#!/usr/bin/env bash
# Runs a command inside a private headless desktop: a D-Bus session bus, an Xvfb
# display, the accessibility bus (enabled), a notification server and a sound
# server. Everything started here is stopped when the command ends.
#   scripts/headless.sh COMMAND [ARGS...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ -z "${GLOSSMERE_HEADLESS_INNER:-}" ]; then
  runtime="$(mktemp -d /tmp/glossmere-headless.XXXXXX)"
  chmod 700 "$runtime"
  export XDG_RUNTIME_DIR="$runtime"
  export GLOSSMERE_HEADLESS_INNER=1
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
  set +e
  dbus-run-session -- bash "$0" "$@"
  rc=$?
  set -e
  rm -rf "$runtime"
  exit $rc
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the given descriptor.
dispfile="$XDG_RUNTIME_DIR/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dispfile" >"$XDG_RUNTIME_DIR/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [ -s "$dispfile" ] && break
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$dispfile" | tr -d '[:space:]')"
for _ in $(seq 1 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.05
done
export XDG_SESSION_TYPE=x11
export QT_QPA_PLATFORM=xcb
export NO_AT_BRIDGE=0

# Accessibility bus: asking for its address starts the launcher; then turn it on.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 || true
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 || true

# Notification server, with the test configuration (actions chosen through its menu,
# scripts/dunst-menu.sh).
if command -v dunst >/dev/null 2>&1; then
  sed "s#@SCRIPTS@#$here#g" "$here/dunstrc" >"$XDG_RUNTIME_DIR/dunstrc"
  dunst -config "$XDG_RUNTIME_DIR/dunstrc" >"$XDG_RUNTIME_DIR/dunst.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q true && break
    sleep 0.05
  done
fi

# Sound server with a null sink, so speech plays somewhere.
if command -v pulseaudio >/dev/null 2>&1; then
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --load=module-null-sink --load=module-native-protocol-unix >"$XDG_RUNTIME_DIR/pulse.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break
    sleep 0.05
  done
fi

set +e
"$@"
rc=$?
set -e
exit $rc
