#!/bin/sh
# Runs a command under the fvwm window manager on the X server of $DISPLAY, once fvwm has taken
# the screen. fvwm sets the frame's extents but offers no request for them before mapping. It
# reads a configuration of its own (no modules, focus on click) and writes into a home of its
# own for the run.
#   with-fvwm.sh command [args...]
set -eu
home=$(mktemp -d)
printf 'Style * ClickToFocus\n' >"$home/config"
HOME=$home FVWM_USERDIR=$home fvwm -f "$home/config" >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null || :; rm -rf "$home"' EXIT INT TERM
# A window manager announces itself on the root window once it manages the screen.
# Up to 30 s: a bound for a loaded machine, where a start took over 10 s, not a time given.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || { echo "fvwm did not start" >&2; exit 1; }
    sleep 0.1
done
"$@"
