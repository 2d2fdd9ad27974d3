#!/bin/sh
# The flash benchmark with both of the player's cores loaded: run.sh with a busy loop on each of
# cores 0 and 1, at the same priority as the player.
#   run-contended.sh [run.sh's arguments]
ORVANE_BUSY_CORES="0 1" exec "$(dirname "$0")/run.sh" "$@"
