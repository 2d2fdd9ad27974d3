#!/bin/sh
# Runs a command under the fluxbox window manager on the X server of $DISPLAY, once fluxbox
# has taken the screen. fluxbox offers the frame request but answers it only once the window is
# mapped. Its settings are written into a home of its own for the run; it leaves the
# background alone (setting it starts a helper that outlives the run when it fails).
#   with-fluxbox.sh command [args...]
set -eu
# shellcheck source=tests/window-manager.sh
. "$(dirname "$0")/window-manager.sh"
home=$(mktemp -d)
mkdir "$home/.fluxbox"
printf 'session.styleOverlay: %s\n' "$home/.fluxbox/overlay" >"$home/.fluxbox/init"
printf 'background: none\n' >"$home/.fluxbox/overlay"
HOME=$home fluxbox >/dev/null 2>&1 &
wm=$!
# Killed outright: fluxbox can hang in its handler of SIGTERM, and it has nothing to keep. (The
# status of its end is not the run's.)
trap 'kill -KILL "$wm" 2>/dev/null; wait "$wm" 2>/dev/null || :; rm -rf "$home"' EXIT INT TERM
wait_for_window_manager fluxbox
"$@"
