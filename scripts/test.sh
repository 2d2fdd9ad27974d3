#!/bin/sh
# Installs what the tests need where it is missing, then builds and runs the whole suite
# headless: once in a normal build with warnings as errors, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the stress suite briefly against the sanitized program, and
# the BMP fuzzer for a minute. Tests that need a real window start their own Xvfb.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# The whole suite runs here: a test that finds a fixture missing (the ffmpeg command) fails
# instead of skipping.
export ORVANE_REQUIRE_FIXTURES=1
# Window tests watch real frame and timer rhythms: a few at a time keeps them from starving.
test_jobs=$((jobs < 4 ? jobs : 4))
"$root/scripts/install-deps.sh" test

# The tree stays formatted: any file the formatter would change fails the run.
(cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

run_suite() {
    build=$1
    shift
    cmake -S "$root" -B "$build" -G Ninja -DORVANE_WERROR=ON "$@"
    cmake --build "$build" -j "$jobs"
    ctest --test-dir "$build" --output-on-failure -j "$test_jobs" --timeout 300
}

run_suite "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(
    export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
    run_suite "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON
    # The stress suite, briefly, against the sanitized program (stress/README.md), its three
    # parts side by side, each on an X server of its own.
    sanitized=$root/build-sanitize/orvane
    "$root/stress/hostile.py" "$sanitized" --bound 1500 &
    hostile=$!
    "$root/stress/monkey.py" "$sanitized" --count 300 --bound 900 &
    monkey=$!
    # Two minutes are still the warm-up of the sanitizers' allocator: memory is held to a bound
    # that only a gross leak passes; descriptors and threads to the strict ones.
    "$root/stress/soak.py" "$sanitized" 2 --rss-mib-per-min 32 &
    soak=$!
    failed=0
    for part in $hostile $monkey $soak; do
        wait "$part" || failed=1
    done
    [ "$failed" -eq 0 ]
)
"$root/fuzz/run-bitmap-fuzzer.sh" 60
