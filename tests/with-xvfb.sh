#!/bin/sh
# Runs a command on a private Xvfb server of the given screen size, for tests that need a
# real X window. -displayfd lets the server pick a free display, so tests can run in parallel.
#   with-xvfb.sh WIDTHxHEIGHT command [args...]
# The command finds the server's pid in ORVANE_XSERVER_PID (benchmarks count its CPU).
set -eu
screen=$1
shift
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$fifo"' EXIT INT TERM
read -r display <"$fifo"
# Without a session bus, the D-Bus library in a test's own window would start one for the
# display that outlives the test; the per-user bus is the only one looked for then.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    DBUS_SESSION_BUS_ADDRESS=unix:path=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/bus
    export DBUS_SESSION_BUS_ADDRESS
fi
DISPLAY=:$display QT_QPA_PLATFORM=xcb ORVANE_XSERVER_PID=$server "$@"
