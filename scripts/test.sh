#!/bin/sh
# Installs what the tests need where it is missing, then builds and runs the whole suite
# headless: in a normal build with warnings as errors and in one under AddressSanitizer and
# UndefinedBehaviorSanitizer, with the stress suite briefly against the sanitized program and
# the BMP fuzzer for a minute beside the two builds' tests. Tests that need a real window start
# their own X server.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# The whole suite runs here: a test that finds a fixture missing (the ffmpeg command) fails
# instead of skipping.
export ORVANE_REQUIRE_FIXTURES=1
# Beside the tests run the stress suite, its hostile files shared out among a program for
# every four cores, and the fuzzer: about two cores' worth, mostly the fuzzer. Each test
# function is an entry of its own, mostly a program with its X server waiting on frames and
# timers: the tests take the other cores, one entry a core.
hostile_workers=$(((jobs + 3) / 4))
test_jobs=$((jobs > 3 ? jobs - 2 : 1))
started=$(date +%s)
# The tests neither read nor write the settings of whoever runs them: Qt's file dialog keeps its
# view and recent folders in the settings store, a desktop its style and fonts.
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
export XDG_CONFIG_HOME="$settings/config" XDG_DATA_HOME="$settings/data" \
    XDG_CACHE_HOME="$settings/cache" XDG_STATE_HOME="$settings/state"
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
    ctest --test-dir "$1" --output-on-failure -j "$test_jobs" --timeout 300
}

# What the sanitized build, its tests and the stress suite run with.
with_sanitizer_options() (
    export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
    "$@"
)

build_tree "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage "normal build"
with_sanitizer_options build_tree "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug \
    -DORVANE_SANITIZE=ON
stage "sanitized build"

# The stress suite, briefly, against the sanitized program (stress/README.md), each part on X
# servers of its own, and the fuzzer; their output is kept until the tests are done.
sanitized=$root/build-sanitize/orvane
logs=$root/build-sanitize/stress
mkdir -p "$logs"
parts=""
beside() {
    name=$1
    shift
    "$@" >"$logs/$name.log" 2>&1 &
    parts="$parts $name:$!"
}
beside hostile with_sanitizer_options "$root/stress/hostile.py" "$sanitized" --bound 1500 \
    --workers "$hostile_workers"
beside monkey with_sanitizer_options "$root/stress/monkey.py" "$sanitized" --count 300 --bound 900
# Two minutes are still the warm-up of the sanitizers' allocator: memory is held to a bound that
# only a gross leak passes; descriptors and threads to the strict ones.
beside soak with_sanitizer_options "$root/stress/soak.py" "$sanitized" 2 --rss-mib-per-min 32
beside fuzz "$root/fuzz/run-bitmap-fuzzer.sh" 60
echo "hostile files, monkey, soak and fuzzer running beside the tests: output in $logs"

failed=0
run_tests "$root/build" || failed=1
stage "normal tests"
with_sanitizer_options run_tests "$root/build-sanitize" || failed=1
stage "sanitized tests"
for part in $parts; do
    name=${part%:*}
    if wait "${part#*:}"; then result=passed; else result=FAILED failed=1; fi
    echo "---- $name ($result)"
    cat "$logs/$name.log"
done
stage "stress and fuzzer"
[ "$failed" -eq 0 ]
