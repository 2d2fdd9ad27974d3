#!/bin/sh
# Runs a command against a private PulseAudio server with one null sink, for tests of what the
# desktop's sound mixer is told. The server's socket and files live in a folder of their own
# that goes with it, so neither the user's sound server nor a PipeWire one is reached.
#   with-pulseaudio.sh command [args...]
set -eu
dir=$(mktemp -d)
unset PIPEWIRE_RUNTIME_DIR PIPEWIRE_REMOTE PULSE_SERVER PULSE_RUNTIME_PATH
export XDG_RUNTIME_DIR="$dir" HOME="$dir"
pulseaudio --daemonize=no -n --use-pid-file=no --exit-idle-time=-1 --log-target=stderr \
    --load=module-null-sink \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT INT TERM
export PULSE_SERVER="unix:$dir/native"
tries=0
until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$server" 2>/dev/null; then
        echo "the private PulseAudio server did not start:" >&2
        cat "$dir/log" >&2
        exit 1
    fi
    sleep 0.1
done
"$@"
