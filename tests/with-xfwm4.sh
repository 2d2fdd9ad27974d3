#!/bin/sh
# Runs a command under Xfce's window manager xfwm4 (no compositing) on the X server of
# $DISPLAY, once xfwm4 has taken the screen. xfwm4 reads its settings from the Xfconf daemon:
# the two get a session bus of their own (private-bus.sh) and a home of their own for the run,
# and the daemon is started here rather than by the bus, so that it ends with the run. The
# command keeps the caller's bus.
#   with-xfwm4.sh command [args...]
set -eu
# shellcheck source=tests/window-manager.sh
. "$(dirname "$0")/window-manager.sh"
home=$(mktemp -d)
# shellcheck source=tests/private-bus.sh
. "$(dirname "$0")/private-bus.sh"
start_private_bus "$home" 2>/dev/null
daemons=$bus
trap 'kill $daemons 2>/dev/null; wait $daemons 2>/dev/null || :; rm -rf "$home"' EXIT INT TERM
read -r address <"$home/address"
# No accessibility bus nor desktop settings of the host for the window manager's toolkit.
# (mktemp's paths and the bus address split into words as they should.)
own="HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data
  XDG_RUNTIME_DIR=$home NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory DBUS_SESSION_BUS_ADDRESS=$address"
xfconfd=$(sed -n 's/^Exec=//p' /usr/share/dbus-1/services/org.xfce.Xfconf.service)
# shellcheck disable=SC2086
env $own "$xfconfd" >/dev/null 2>&1 &
daemons="$! $daemons"
# Up to 30 s: a bound for a loaded machine, where a start took over 10 s, not a time given.
tries=0
# shellcheck disable=SC2086
until env $own dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.xfce.Xfconf 2>/dev/null | grep -q true; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || { echo "xfconfd did not start" >&2; exit 1; }
    sleep 0.1
done
# shellcheck disable=SC2086
env $own xfwm4 --compositor=off --sm-client-disable >/dev/null 2>&1 &
daemons="$! $daemons"
wait_for_window_manager xfwm4
"$@"
