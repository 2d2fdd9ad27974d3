#!/bin/sh
# Builds the flash benchmark in Release and runs it where the screen's own times can be read,
# the program and its display server on cores 0 and 1 with a busy loop on core 1 (on each core
# ORVANE_BUSY_CORES names, "0 1" for both): on a private Xvfb (60 Hz) presenting frames at the
# refresh, the same with frames put at once as on a server without Present
# (ORVANE_X_FRAMES=put), and on a headless weston drawing with pixman.
#   run.sh [--seconds S] [--fps 24,25,30] [--pictures WxH,...] [--starts N] [--each]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON >/dev/null
# The machine's cores are shared with other work.
cmake --build "$build" --target bench_flash -- -j2 >/dev/null
bench="$build/bench/flash/bench_flash"
busy=${ORVANE_BUSY_CORES:-1}
hogs=""
for core in $busy; do
    taskset -c "$core" sh -c 'while :; do :; done' &
    hogs="$hogs $!"
done
# shellcheck disable=SC2086  # the list is meant to split into words
trap 'kill $hogs 2>/dev/null' EXIT INT TERM
echo "#### X11, frames presented at the refresh; cores 0,1, busy: $busy"
taskset -c 0,1 "$root/tests/with-xvfb.sh" --local 1280x1024 "$bench" "$@"
echo
echo "#### X11, frames put at once (ORVANE_X_FRAMES=put); cores 0,1, busy: $busy"
ORVANE_X_FRAMES=put taskset -c 0,1 "$root/tests/with-xvfb.sh" --local 1280x1024 "$bench" "$@"
echo
echo "#### Wayland, headless weston with pixman; cores 0,1, busy: $busy"
taskset -c 0,1 "$root/tests/with-weston.sh" 1280x1024 "$bench" "$@"
