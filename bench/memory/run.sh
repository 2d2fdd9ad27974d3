#!/bin/sh
# Builds the program in Release and measures what it holds after a resize storm, after many
# reopens and over a reopening soak, each on a private Xvfb server of its own.
#   run.sh [--quick] [memory.py options...]   (--quick: a 20 s storm, 50 reopens, 3 minutes)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON >/dev/null
# The machine's cores are shared with other work.
cmake --build "$build" --target orvane -- -j2 >/dev/null
if [ "${1:-}" = "--quick" ]; then
    shift
    set -- --storm-seconds 20 --reopens 50 --soak-minutes 3 "$@"
fi
exec "$here/memory.py" "$build/orvane" "$@"
