#!/bin/sh
# Runs a command against a private PulseAudio server with one null sink, for tests of what the
# desktop's sound mixer is told. The server's socket and files live in a folder of their own
# that goes with it, so neither the user's sound server nor a PipeWire one is reached.
#   with-pulseaudio.sh command [args...]
# From inside the command, the private server goes away and comes back as a restarted one
# would, on the same socket; these act only on the server of $ORVANE_PULSE_DIR:
#   "$ORVANE_PULSE_CONTROL" --stop [SIGNAL]    (KILL by default) returns once it is gone
#   "$ORVANE_PULSE_CONTROL" --start            returns once it answers
set -eu

# Runs in the background with its pid in $dir/pid, for the trap and --stop to end whichever
# server runs by then.
start_server() {
    pulseaudio --daemonize=no -n --use-pid-file=no --exit-idle-time=-1 --log-target=stderr \
        --load=module-null-sink \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
        </dev/null >/dev/null 2>>"$dir/log" &
    echo $! >"$dir/pid"
    tries=0
    until pactl info >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
            echo "the private PulseAudio server did not start:" >&2
            cat "$dir/log" >&2
            return 1
        fi
        sleep 0.1
    done
}

# Gone once its socket refuses: a server started by --start is no child of anyone here to
# wait for.
stop_server() {
    kill "-$1" "$(cat "$dir/pid")" 2>/dev/null || return 0
    tries=0
    while pactl info >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "the private PulseAudio server did not stop" >&2
            return 1
        fi
        sleep 0.05
    done
}

case "${1-}" in
--stop | --start)
    dir=${ORVANE_PULSE_DIR:?only from inside with-pulseaudio.sh}
    [ -f "$dir/pid" ] || { echo "no private PulseAudio server in $dir" >&2; exit 1; }
    export PULSE_SERVER="unix:$dir/native"
    if [ "$1" = --stop ]; then
        stop_server "${2-KILL}"
    else
        start_server
    fi
    exit
    ;;
esac

dir=$(mktemp -d)
unset PIPEWIRE_RUNTIME_DIR PIPEWIRE_REMOTE PULSE_SERVER PULSE_RUNTIME_PATH
export XDG_RUNTIME_DIR="$dir" HOME="$dir"
trap 'stop_server TERM || true; wait; rm -rf "$dir"' EXIT INT TERM
export PULSE_SERVER="unix:$dir/native"
start_server || exit 1
export ORVANE_PULSE_DIR="$dir"
ORVANE_PULSE_CONTROL="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
export ORVANE_PULSE_CONTROL
"$@"
