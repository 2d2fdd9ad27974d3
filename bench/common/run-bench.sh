#!/bin/sh
# Builds one benchmark in Release and runs it on a private Xvfb display, first on all cores,
# then pinned to cores 0 and 1.
#   run-bench.sh NAME [args...]     (NAME: playback, flash, seek)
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
echo "#### $name on all cores ($online online)"
"$xvfb" 1280x1024 "$bench" "$@"
echo
if [ "$online" -le 2 ]; then
    echo "#### $name pinned to cores 0,1: the machine has $online cores, the same set as above"
else
    echo "#### $name pinned to cores 0,1"
fi
taskset -c 0,1 "$xvfb" 1280x1024 "$bench" "$@"
