#!/bin/sh
# The flash benchmark with the player's own cores loaded: pinned to cores 0 and 1 beside two
# busy loops pinned to the same cores, at the same priority.
#   run-contended.sh [bench_flash arguments, as run.sh takes them]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON >/dev/null
# The machine's cores are shared with other work.
cmake --build "$build" --target bench_flash -- -j2 >/dev/null
hogs=""
for core in 0 1; do
    taskset -c "$core" sh -c 'while :; do :; done' &
    hogs="$hogs $!"
done
# shellcheck disable=SC2086  # the list is meant to split into words
trap 'kill $hogs 2>/dev/null' EXIT INT TERM
echo "#### flash pinned to cores 0,1, with a busy loop on each of them"
taskset -c 0,1 "$root/tests/with-xvfb.sh" 1280x1024 "$build/bench/flash/bench_flash" "$@"
