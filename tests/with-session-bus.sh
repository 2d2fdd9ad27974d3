#!/bin/sh
# Runs a command with a private session bus, for tests that talk to desktop services over it.
# The bus is sealed from the host (private-bus.sh); the accessibility bus it starts on demand
# keeps its sockets in a private runtime directory unless the caller has one, a compositor's.
#   with-session-bus.sh command [args...]
# The command finds the daemon's pid in ORVANE_SESSION_BUS_PID (tests stop it to freeze the bus).
set -eu
own_runtime=""
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    own_runtime=$(mktemp -d)
    chmod 700 "$own_runtime"
    export XDG_RUNTIME_DIR=$own_runtime
fi
private=$(mktemp -d)
# shellcheck source=tests/private-bus.sh
. "$(dirname "$0")/private-bus.sh"
start_private_bus "$private"
# A daemon a test left stopped would not hear the TERM.
trap 'kill -CONT "$bus" 2>/dev/null; kill "$bus" 2>/dev/null; wait "$bus" 2>/dev/null; rm -rf "$private"; [ -z "$own_runtime" ] || rm -rf "$own_runtime"' EXIT INT TERM
read -r address <"$private/address"
DBUS_SESSION_BUS_ADDRESS=$address ORVANE_SESSION_BUS_PID=$bus "$@"
