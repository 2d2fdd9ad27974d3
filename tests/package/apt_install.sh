#!/bin/sh
# Installs the package with apt as a user of Debian 12 does, checks that the program runs from
# PATH with its desktop entry, icons and AppStream data in place, and purges it again: nothing
# of it may stay behind.
#   apt_install.sh PACKAGE.deb with-xvfb.sh
set -eu
deb=$1
with_xvfb=$2
if [ "$(id -u)" -ne 0 ]; then
    echo "not root: the package is not installed here"
    exit 77
fi
if dpkg-query -W -f='${Status}' orvane 2>/dev/null | grep -q installed; then
    echo "orvane is installed already: this machine's copy is left alone"
    exit 77
fi
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=120 "$@"
}

apt_get install --no-install-recommends "$deb"
files=$(dpkg-query -L orvane)
trap 'apt_get remove --purge orvane >/dev/null 2>&1 || true' EXIT
trap 'exit 1' INT TERM

[ "$(command -v orvane)" = /usr/bin/orvane ] || fail "orvane is not on PATH"
entry=/usr/share/applications/io.github.orvane.Orvane.desktop
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry"
exec_name=$(sed -n 's/^Exec=//p' "$entry")
command -v "$exec_name" >/dev/null || fail "the desktop entry runs $exec_name, which is not on PATH"
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 32 48 64 128 256; do
    [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "no $size px icon"
done
[ -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon"
metainfo=/usr/share/metainfo/io.github.orvane.Orvane.metainfo.xml
[ -f "$metainfo" ] || fail "no AppStream data"
appstreamcli validate --no-net "$metainfo"

# The installed program as the desktop starts it: its window shows, and its Close button
# ends it with exit status 0.
"$with_xvfb" 1024x768 sh -c '
    set -eu
    # A click that misses leaves the program running: it is ended after a minute.
    timeout 60 orvane &
    player=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Orvane$" | head -n1)
    [ -n "$window" ] || { kill "$player"; exit 1; }
    # The Close button: 607,483 below the menu bar, 77 x 33.
    xdotool mousemove --window "$window" 640 520 click 1
    wait "$player"
' || fail "the installed orvane did not start, show its window and close with status 0"

apt_get remove --purge orvane
trap - EXIT
if dpkg-query -W -f='${Status}' orvane 2>/dev/null | grep -q installed; then
    fail "orvane is still installed"
fi
! ls /var/lib/dpkg/info/orvane.* >/dev/null 2>&1 || fail "dpkg still keeps files of orvane"
# Whatever is left of the package's paths is a folder another package shares.
for path in $files; do
    [ -e "$path" ] && [ "$path" != /. ] || continue
    [ -d "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
    fail "$path stayed behind"
done
echo "installed, ran and purged cleanly"
