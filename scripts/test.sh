#!/bin/sh
# Installs what the tests need where it is missing, then builds and runs the whole suite
# headless: once in a normal build with warnings as errors, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, with the stress suite briefly against the sanitized program and
# the BMP fuzzer for a minute beside the sanitized build's tests. Tests that need a real window
# start their own X server.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# The whole suite runs here: a test that finds a fixture missing (ffmpeg, the BMP Suite in
# ../shared/bmpsuite) fails instead of skipping.
export ORVANE_REQUIRE_FIXTURES=1
# Each test function is an entry of its own, mostly a program with its X server waiting on
# frames and timers: one entry a core.
test_jobs=$jobs
# Beside the sanitized build's tests run the stress suite, its hostile files shared out among
# a program for every four cores, and the fuzzer: about two cores' worth, mostly the fuzzer.
hostile_workers=$(((jobs + 3) / 4))
sanitized_test_jobs=$((jobs > 3 ? jobs - 2 : 1))
started=$(date +%s)
stage() {
    echo "== $1 done, $(($(date +%s) - started)) s in"
}

"$root/scripts/install-deps.sh" test

# The tree stays formatted: any file the formatter would change fails the run.
(cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
stage format

build_tree() {
    build=$1
    shift
    cmake -S "$root" -B "$build" -G Ninja -DORVANE_WERROR=ON "$@"
    cmake --build "$build" -j "$jobs"
}

run_tests() {
    ctest --test-dir "$1" --output-on-failure -j "$2" --timeout 300
}

build_tree "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage "normal build"
run_tests "$root/build" "$test_jobs"
stage "normal tests"
(
    export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
    build_tree "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON
    stage "sanitized build"
    # The stress suite, briefly, against the sanitized program (stress/README.md), each part on
    # X servers of its own, and the fuzzer; their output is kept until the tests are done.
    sanitized=$root/build-sanitize/orvane
    logs=$root/build-sanitize/stress
    mkdir -p "$logs"
    "$root/stress/hostile.py" "$sanitized" --bound 1500 --workers "$hostile_workers" \
        >"$logs/hostile.log" 2>&1 &
    hostile=$!
    "$root/stress/monkey.py" "$sanitized" --count 300 --bound 900 >"$logs/monkey.log" 2>&1 &
    monkey=$!
    # Two minutes are still the warm-up of the sanitizers' allocator: memory is held to a bound
    # that only a gross leak passes; descriptors and threads to the strict ones.
    "$root/stress/soak.py" "$sanitized" 2 --rss-mib-per-min 32 >"$logs/soak.log" 2>&1 &
    soak=$!
    "$root/fuzz/run-bitmap-fuzzer.sh" 60 >"$logs/fuzz.log" 2>&1 &
    fuzz=$!
    echo "hostile files, monkey, soak and fuzzer running beside the tests: output in $logs"
    failed=0
    run_tests "$root/build-sanitize" "$sanitized_test_jobs" || failed=1
    stage "sanitized tests"
    for part in hostile monkey soak fuzz; do
        eval "pid=\$$part"
        if wait "$pid"; then result=passed; else result=FAILED failed=1; fi
        echo "---- $part ($result)"
        cat "$logs/$part.log"
    done
    stage "stress and fuzzer"
    [ "$failed" -eq 0 ]
)
