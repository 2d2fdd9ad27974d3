#!/bin/sh
# Runs a command as a native Wayland client of a private, headless weston compositor of the
# given screen size, for tests of what the player does on Wayland; with --xwayland, as an X11
# client of the compositor's Xwayland instead, as Qt runs the program on a Wayland desktop
# where it takes the xcb platform (Xwayland lacks extensions other X servers have, the screen
# saver's). It draws with its software renderer and lets its clients take screenshots
# (--debug), so that a test can read what it shows. The command finds the compositor's pid in
# ORVANE_COMPOSITOR_PID (benchmarks count its CPU).
#   with-weston.sh [--xwayland] WIDTHxHEIGHT command [args...]
set -eu
xwayland=""
if [ "${1:-}" = --xwayland ]; then
    xwayland=--xwayland
    shift
fi
width=${1%x*}
height=${1#*x}
shift
runtime=$(mktemp -d)
chmod 700 "$runtime"
# No animations: a window fading in would show its colours off for the first moments.
cat >"$runtime/weston.ini" <<EOF
[shell]
animation=none
close-animation=none
startup-animation=none
focus-animation=none
EOF
# shellcheck disable=SC2086 # empty or one word
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --use-pixman --config="$runtime/weston.ini" \
    --socket=wayland-test \
    --width="$width" --height="$height" --idle-time=0 --debug $xwayland >"$runtime/weston.log" 2>&1 &
compositor=$!
trap 'kill "$compositor" 2>/dev/null; wait "$compositor" 2>/dev/null; rm -rf "$runtime"' EXIT INT TERM
# Ready once its socket is there, and with Xwayland once its log names the X display (the
# server itself starts when the first X client connects).
ready() {
    [ -S "$runtime/wayland-test" ] || return 1
    [ -z "$xwayland" ] && return 0
    display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$runtime/weston.log")
    [ -n "$display" ]
}
tries=0
until ready; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ] || ! kill -0 "$compositor" 2>/dev/null; then
        echo "weston did not start:" >&2
        cat "$runtime/weston.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$xwayland" ]; then
    # No X display to fall back to: the test is of Wayland alone.
    env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-test \
        QT_QPA_PLATFORM=wayland ORVANE_COMPOSITOR_PID=$compositor "$@"
    exit
fi
# As with-xvfb.sh: no session bus is started for the display.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    DBUS_SESSION_BUS_ADDRESS=disabled:
    export DBUS_SESSION_BUS_ADDRESS
fi
# Both displays named, as a Wayland desktop names them to its programs.
XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-test DISPLAY=$display QT_QPA_PLATFORM=xcb \
    ORVANE_COMPOSITOR_PID=$compositor "$@"
