#!/bin/sh
# Runs a command under the openbox window manager on the X server of $DISPLAY, once openbox
# has taken the screen, for tests of what a real window manager does to the windows.
#   with-openbox.sh command [args...]
set -eu
# shellcheck source=tests/window-manager.sh
. "$(dirname "$0")/window-manager.sh"
config=$(mktemp -d)
XDG_CONFIG_HOME=$config openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; rm -rf "$config"' EXIT INT TERM
wait_for_window_manager openbox
"$@"
