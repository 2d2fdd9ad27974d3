#!/bin/sh
# Runs a command as a native Wayland client of a private, headless weston compositor of the
# given screen size, for tests of what the player does on Wayland.
#   with-weston.sh WIDTHxHEIGHT command [args...]
set -eu
width=${1%x*}
height=${1#*x}
shift
runtime=$(mktemp -d)
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=wayland-test \
    --width="$width" --height="$height" --idle-time=0 >"$runtime/weston.log" 2>&1 &
compositor=$!
trap 'kill "$compositor" 2>/dev/null; wait "$compositor" 2>/dev/null; rm -rf "$runtime"' EXIT INT TERM
tries=0
until [ -S "$runtime/wayland-test" ]; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ] || ! kill -0 "$compositor" 2>/dev/null; then
        echo "weston did not start:" >&2
        cat "$runtime/weston.log" >&2
        exit 1
    fi
    sleep 0.1
done
# No X display to fall back to: the test is of Wayland alone.
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland "$@"
