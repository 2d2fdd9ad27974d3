#!/bin/sh
# Every benchmark in one run, each printing its figures beside its reference with PASS/MISS:
# the playback matrix (CPU, memory, frames shown and late, the event loop's longest block),
# seeks and the slider's drag, opens, the flash on its own and with its cores loaded, the
# picture's reload and its worst cases, and the memory held after resizes and reopens.
#   run-all.sh [--quick]     (--quick: the matrix's corner, 10 s flash phases, a short memory run)
# The full run takes about an hour and a half on an idle machine.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
quick=""
[ "${1:-}" = "--quick" ] && quick="--quick"
if [ -n "$quick" ]; then flash_seconds=10; else flash_seconds=30; fi
"$here/matrix/run.sh" $quick
"$here/seek/run.sh"
"$here/playback/run.sh"
"$here/flash/run.sh" --seconds "$flash_seconds"
"$here/flash/run-contended.sh" --seconds "$flash_seconds"
"$here/reload/run.sh"
"$here/memory/run.sh" $quick
