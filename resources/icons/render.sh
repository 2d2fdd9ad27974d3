#!/bin/sh
# Regenerates the committed PNG renderings of orvane.svg (needs rsvg-convert, Debian librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --output "orvane-$size.png" orvane.svg
done
