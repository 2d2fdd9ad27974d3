#!/bin/sh
# Builds and runs the playback benchmark on a private Xvfb display, on all cores and on two.
exec "$(dirname "$0")/../common/run-bench.sh" playback "$@"
