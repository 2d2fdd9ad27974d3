#!/bin/sh
# Runs a command as an X11 client of Xwayland in a private, headless weston compositor of the
# given screen size: how Qt runs the program on a Wayland desktop where it takes the xcb
# platform. Xwayland lacks extensions that X servers of their own have (the screen saver's).
#   with-xwayland.sh WIDTHxHEIGHT command [args...]
set -eu
width=${1%x*}
height=${1#*x}
shift
runtime=$(mktemp -d)
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=wayland-test \
    --width="$width" --height="$height" --idle-time=0 --xwayland >"$runtime/weston.log" 2>&1 &
compositor=$!
trap 'kill "$compositor" 2>/dev/null; wait "$compositor" 2>/dev/null; rm -rf "$runtime"' EXIT INT TERM
# weston names the display it listens on for Xwayland in its log; it starts the server when the
# first X client connects.
tries=0
display=""
while [ -z "$display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ] || ! kill -0 "$compositor" 2>/dev/null; then
        echo "weston did not offer an X display:" >&2
        cat "$runtime/weston.log" >&2
        exit 1
    fi
    sleep 0.1
    display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$runtime/weston.log")
done
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    DBUS_SESSION_BUS_ADDRESS=disabled:
    export DBUS_SESSION_BUS_ADDRESS
fi
# Both displays named, as a Wayland desktop names them to its programs.
XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-test DISPLAY=$display QT_QPA_PLATFORM=xcb "$@"
