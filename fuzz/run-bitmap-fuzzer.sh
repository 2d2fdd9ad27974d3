#!/usr/bin/env bash
# Builds the BMP fuzzer with clang in build-fuzz and runs it for the given seconds (default 60).
# An allocation past 1 GiB, a process past 2 GiB or one input taking 10 s counts as a failure.
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANE_FUZZ=ON -DBUILD_TESTING=OFF
cmake --build "$build" --target bitmap_fuzzer -j"$(nproc)"

# New inputs go to the build's own corpus; the committed seeds are only read.
corpus=$build/corpus/bitmap
mkdir -p "$corpus"
cd "$build"
"$build/fuzz/bitmap_fuzzer" "$corpus" "$root/fuzz/corpus/bitmap" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 \
    -max_len=65536 -print_final_stats=1
