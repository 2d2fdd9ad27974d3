#!/bin/sh
# Redoes the README's pictures: the main window at start and the About window, each grabbed
# from a private Xvfb server (no window manager, so without the frame).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target orvane
mkdir -p "$root/docs"
exec "$root/tests/with-xvfb.sh" 1024x768 sh -c '
    set -eu
    "$1/build/orvane" &
    player=$!
    main=$(xdotool search --sync --onlyvisible --name "^Orvane$" | head -n1)
    sleep 1
    import -window "$main" "$1/docs/screenshot.png"
    xdotool windowfocus --sync "$main" key alt+h a
    about=$(xdotool search --sync --onlyvisible --name "^About$" | head -n1)
    sleep 1
    import -window "$about" "$1/docs/about.png"
    kill "$player"
' screenshot "$root"
