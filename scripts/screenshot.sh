#!/bin/sh
# Redoes the pictures in docs/: the main window at start and the About window for the README,
# a video playing for the AppStream data, each grabbed from a private Xvfb server (no window
# manager, so without the frame).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target orvane
mkdir -p "$root/docs"
clip=$(mktemp -d)
trap 'rm -rf "$clip"' EXIT
# A colourful test picture that moves, for the software centre's "A video playing" picture.
ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc2=size=640x360:rate=25:duration=30 \
    -c:v mjpeg -q:v 3 -pix_fmt yuvj420p "$clip/clip.avi"
"$root/tests/with-xvfb.sh" 1024x768 sh -c '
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
    # A fresh start for the video: the About window takes no key without a window manager.
    "$1/build/orvane" &
    player=$!
    main=$(xdotool search --sync --onlyvisible --name "^Orvane$" | head -n1)
    xdotool windowfocus --sync "$main" key alt+f o
    xdotool search --sync --onlyvisible --name "^Open$" >/dev/null
    xdotool type --delay 20 "$2"
    xdotool key Return
    xdotool search --sync --onlyvisible --name "^Orvane  $2$" >/dev/null
    sleep 3
    import -window "$main" "$1/docs/playing.png"
    kill "$player"
' screenshot "$root" "$clip/clip.avi"
