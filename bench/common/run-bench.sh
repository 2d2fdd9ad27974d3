#!/bin/sh
# Builds one benchmark in Release and runs it on a private Xvfb display numbered below 10 (where
# mpv's x11 output, a reference, shares memory with the X server), first on all cores, then
# pinned to cores 0 and 1.
#   run-bench.sh NAME [args...]     (NAME: playback, flash, seek, reload)
# ORVANE_PINNINGS chooses the core sets ("2,3" or "all"), for runs side by side.
set -eu
name=$1
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON >/dev/null
# The machine's cores are shared with other work.
cmake --build "$build" --target "bench_$name" -- -j2 >/dev/null
bench="$build/bench/$name/bench_$name"
xvfb="$root/tests/with-xvfb.sh"
online=$(nproc --all)
first=true
for pinning in ${ORVANE_PINNINGS:-all 0,1}; do
    $first || echo
    first=false
    if [ "$pinning" = all ]; then
        echo "#### $name on all cores this shell was given ($(nproc) of $online online)"
        "$xvfb" --local 1280x1024 "$bench" "$@"
    else
        echo "#### $name pinned to cores $pinning"
        taskset -c "$pinning" "$xvfb" --local 1280x1024 "$bench" "$@"
    fi
done
