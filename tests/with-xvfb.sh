#!/bin/sh
# Runs a command on a private Xvfb server of the given screen size, for tests that need a
# real X window. -displayfd lets the server pick a free display, so tests can run in parallel.
#   with-xvfb.sh WIDTHxHEIGHT command [args...]
set -eu
screen=$1
shift
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$fifo"' EXIT INT TERM
read -r display <"$fifo"
DISPLAY=:$display QT_QPA_PLATFORM=xcb "$@"
