#!/bin/sh
# Runs a command under the fvwm window manager on the X server of $DISPLAY, once fvwm has taken
# the screen. fvwm sets the frame's extents but offers no request for them before mapping. It
# reads a configuration of its own (no modules, focus on click) and writes into a home of its
# own for the run.
#   with-fvwm.sh command [args...]
set -eu
# shellcheck source=tests/window-manager.sh
. "$(dirname "$0")/window-manager.sh"
home=$(mktemp -d)
printf 'Style * ClickToFocus\n' >"$home/config"
HOME=$home FVWM_USERDIR=$home fvwm -f "$home/config" >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null || :; rm -rf "$home"' EXIT INT TERM
wait_for_window_manager fvwm
"$@"
