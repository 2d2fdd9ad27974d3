#!/bin/sh
# Runs a command with a private session bus, for tests that talk to desktop services over it.
# Services the bus knows how to start (the accessibility bus) are started on demand, with
# their sockets in a private runtime directory unless the caller has one (a compositor's).
#   with-session-bus.sh command [args...]
set -eu
own_runtime=""
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    own_runtime=$(mktemp -d)
    chmod 700 "$own_runtime"
    export XDG_RUNTIME_DIR=$own_runtime
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$fifo" &
bus=$!
trap 'kill "$bus" 2>/dev/null; wait "$bus" 2>/dev/null; rm -f "$fifo"; [ -z "$own_runtime" ] || rm -rf "$own_runtime"' EXIT INT TERM
read -r address <"$fifo"
DBUS_SESSION_BUS_ADDRESS=$address "$@"
