#!/bin/sh
# Installs the Debian/Ubuntu packages Orvane needs, only those missing.
#   install-deps.sh build   what building and running the player takes
#   install-deps.sh test    that plus what the test suite and benchmarks take
set -eu

build_packages="cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools
  libqt6opengl6-dev libgl-dev libmpv-dev libyuv-dev libxcb1-dev libxcb-screensaver0-dev
  libxcb-shm0-dev libxcb-present-dev libxcb-sync-dev libwayland-dev libwayland-bin wayland-protocols
  qt6-base-private-dev qt6-wayland-dev libdbus-1-dev libqt6svg6 fonts-dejavu-core qt6-wayland"
test_packages="clang clang-format git libclang-rt-14-dev ffmpeg mpv xvfb xauth xdotool x11-utils
  libgl1-mesa-dri desktop-file-utils appstream imagemagick pulseaudio pulseaudio-utils dbus-daemon at-spi2-core
  python3-pyatspi libglib2.0-bin openbox fluxbox fvwm xfwm4 weston dpkg-dev lintian
  dbus dbus-x11 python3 python3-xlib dconf-service gsettings-desktop-schemas xdg-desktop-portal
  xwayland qt6-gtk-platformtheme"

case "${1:-build}" in
build) wanted=$build_packages ;;
test) wanted="$build_packages $test_packages" ;;
*)
    echo "usage: $0 [build|test]" >&2
    exit 2
    ;;
esac

missing=""
for package in $wanted; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
        missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086  # the list is meant to split into words
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
