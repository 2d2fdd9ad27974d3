#!/bin/sh
# Builds and runs the seek benchmark on a private Xvfb display, on all cores and on two.
exec "$(dirname "$0")/../common/run-bench.sh" seek "$@"
