#!/bin/sh
# Runs a command on a private Xvfb server of the given screen size, for tests that need a
# real X window. -displayfd lets the server pick a free display, so tests can run in parallel.
#   with-xvfb.sh [--local] WIDTHxHEIGHT [-extension NAME]... command [args...]
# --local takes a display numbered below 10, waiting up to two minutes for one to come free:
# Xlib programs such as mpv's x11 output take a higher number for a remote display and leave
# out shared memory (MIT-SHM), so a benchmark's reference would not run at its best. Only ten
# such servers can run at once; the tests go without it.
# Each -extension turns that optional extension of the server off (MIT-SCREEN-SAVER, MIT-SHM),
# as some X servers lack it. The command finds the server's pid in ORVANE_XSERVER_PID
# (benchmarks count its CPU).
set -eu
local=false
if [ "${1:-}" = "--local" ]; then
    local=true
    shift
fi
screen=$1
shift
without=""
while [ "${1:-}" = -extension ]; do
    without="$without -extension $2"
    shift 2
done
fifo=$(mktemp -u)
mkfifo "$fifo"
server=""
trap 'if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi; rm -f "$fifo"' EXIT INT TERM
# Starts Xvfb on the display given, or on one it picks, and reads the number it took; empty
# where it did not start (the display was taken in between).
start() {
    # shellcheck disable=SC2086 # the options are meant to split into words
    Xvfb "$@" -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp $without 3>"$fifo" \
        2>/dev/null &
    server=$!
    display=""
    if ! read -r display <"$fifo"; then
        wait "$server" 2>/dev/null || true
        server=""
        display=""
    fi
}
if $local; then
    display=""
    tries=0
    while [ -z "$display" ]; do
        for n in 0 1 2 3 4 5 6 7 8 9; do
            if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
                start ":$n"
                [ -n "$display" ] && break
            fi
        done
        [ -n "$display" ] && break
        tries=$((tries + 1))
        if [ "$tries" -ge 120 ]; then
            echo "with-xvfb.sh: no display below 10 came free in two minutes" >&2
            exit 1
        fi
        sleep 1
    done
else
    start
fi
if [ -z "$display" ]; then
    echo "with-xvfb.sh: Xvfb did not start" >&2
    exit 1
fi
# Without a session bus named, the D-Bus library in a test's own window would start one for
# the display that outlives the test. An address of no kind the library knows fails at once
# and starts nothing: what runs here reaches no bus but one a test starts for itself.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    DBUS_SESSION_BUS_ADDRESS=disabled:
    export DBUS_SESSION_BUS_ADDRESS
fi
DISPLAY=:$display QT_QPA_PLATFORM=xcb ORVANE_XSERVER_PID=$server "$@"
