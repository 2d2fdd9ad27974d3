#!/bin/sh
# Builds the playback matrix in Release and runs it on a private Xvfb server for each screen,
# pinned to cores 0 and 1 (the X server with it) and on all cores. --quick runs a corner: two
# clips, the default window on 1280x1024 and maximised on 3840x2160, pinned only.
#   run.sh [--quick]
#   run.sh --wayland [--quick]   the Wayland side (WaylandSide.h): a headless weston with its
#                                pixman renderer beside an Xvfb, 1920x1080 and 3840x2160
# ORVANE_PINNINGS chooses the core sets ("2,3" or "all"), for runs side by side;
# ORVANE_MATRIX_SCREENS the screens ("1920x1080 3840x2160"); ORVANE_MATRIX_CONTENT and
# ORVANE_MATRIX_SHAPES the clips (Cells.cpp).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
bench="$build/bench/matrix/bench_matrix"
# Clips are made once and kept: the large ones take a while to encode.
export ORVANE_CLIP_DIR="${ORVANE_CLIP_DIR:-$build/matrix-clips}"
# Qt asks for a runtime folder; a private one keeps its warning out of the tables.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
fi

# run.sh --on SCREEN [--quick]: one screen, on the cores this shell was given; the benchmark
# counts the X server's CPU with the player's. The display is numbered below 10, where mpv's
# x11 output shares memory with the X server.
if [ "${1:-}" = "--on" ]; then
    screen=$2
    exec "$root/tests/with-xvfb.sh" --local "$screen" "$bench" ${3:+"$3"} "$screen"
fi

# run.sh --wayland-on SCREEN [--quick]: the Wayland side on one screen, on the cores this
# shell was given, the compositor and the X server counted with their clients.
if [ "${1:-}" = "--wayland-on" ]; then
    screen=$2
    exec "$root/tests/with-weston.sh" "$screen" "$root/tests/with-xvfb.sh" --local \
        "$screen" "$bench" --wayland ${3:+"$3"} "$screen"
fi

wayland=""
if [ "${1:-}" = "--wayland" ]; then
    wayland="wayland-"
    shift
fi
quick=""
[ "${1:-}" = "--quick" ] && quick="--quick"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON >/dev/null
# The machine's cores are shared with other work.
cmake --build "$build" --target bench_matrix -- -j2 >/dev/null
if [ -n "$wayland" ]; then
    screens="1920x1080 3840x2160"
    pinnings="0,1"
elif [ -n "$quick" ]; then
    screens="1280x1024 3840x2160"
    pinnings="0,1"
else
    screens="1280x1024 1920x1080 3840x2160"
    pinnings="0,1 all"
fi
pinnings=${ORVANE_PINNINGS:-$pinnings}
screens=${ORVANE_MATRIX_SCREENS:-$screens}
for pinning in $pinnings; do
    for screen in $screens; do
        echo "#### matrix ${wayland:+(Wayland side) }on $screen, cores $pinning"
        if [ "$pinning" = all ]; then
            "$here/run.sh" --"${wayland}on" "$screen" $quick || true
        else
            taskset -c "$pinning" "$here/run.sh" --"${wayland}on" "$screen" $quick || true
        fi
        echo
    done
done
