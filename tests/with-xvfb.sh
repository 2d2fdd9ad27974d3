#!/bin/sh
# Runs a command on a private Xvfb server of the given screen size, for tests that need a
# real X window. -displayfd lets the server pick a free display, so tests can run in parallel.
#   with-xvfb.sh WIDTHxHEIGHT [-extension NAME]... command [args...]
# Each -extension turns that optional extension of the server off (MIT-SCREEN-SAVER, MIT-SHM),
# as some X servers lack it. The command finds the server's pid in ORVANE_XSERVER_PID
# (benchmarks count its CPU).
set -eu
screen=$1
shift
without=""
while [ "${1:-}" = -extension ]; do
    without="$without -extension $2"
    shift 2
done
fifo=$(mktemp -u)
mkfifo "$fifo"
# shellcheck disable=SC2086 # the options are meant to split into words
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp $without 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$fifo"' EXIT INT TERM
read -r display <"$fifo"
# Without a session bus named, the D-Bus library in a test's own window would start one for
# the display that outlives the test. An address of no kind the library knows fails at once
# and starts nothing: what runs here reaches no bus but one a test starts for itself.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    DBUS_SESSION_BUS_ADDRESS=disabled:
    export DBUS_SESSION_BUS_ADDRESS
fi
DISPLAY=:$display QT_QPA_PLATFORM=xcb ORVANE_XSERVER_PID=$server "$@"
