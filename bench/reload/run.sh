#!/bin/sh
# Builds and runs the reload benchmark, on all cores and on two.
exec "$(dirname "$0")/../common/run-bench.sh" reload "$@"
