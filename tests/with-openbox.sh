#!/bin/sh
# Runs a command under the openbox window manager on the X server of $DISPLAY, once openbox
# has taken the screen, for tests of what a real window manager does to the windows.
#   with-openbox.sh command [args...]
set -eu
config=$(mktemp -d)
XDG_CONFIG_HOME=$config openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; rm -rf "$config"' EXIT INT TERM
# A window manager announces itself on the root window once it manages the screen.
# Up to 30 s: a bound for a loaded machine, where a start took over 10 s, not a time given.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || { echo "openbox did not start" >&2; exit 1; }
    sleep 0.1
done
"$@"
