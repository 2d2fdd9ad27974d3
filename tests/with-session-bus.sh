#!/bin/sh
# Runs a command with a private session bus, for tests that talk to desktop services over it.
# Services the bus knows how to start (the accessibility bus) are started on demand.
#   with-session-bus.sh command [args...]
set -eu
fifo=$(mktemp -u)
mkfifo "$fifo"
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$fifo" &
bus=$!
trap 'kill "$bus" 2>/dev/null; wait "$bus" 2>/dev/null; rm -f "$fifo"' EXIT INT TERM
read -r address <"$fifo"
DBUS_SESSION_BUS_ADDRESS=$address "$@"
