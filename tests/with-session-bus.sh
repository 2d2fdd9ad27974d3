#!/bin/sh
# Runs a command with a private session bus, for tests that talk to desktop services over it.
# The bus is sealed from the host: the only service it starts on demand is the accessibility
# bus (with its sockets in a private runtime directory unless the caller has one, a
# compositor's). A desktop's own services (its portal, say) would answer in place of a test's
# stand-ins otherwise.
#   with-session-bus.sh command [args...]
# The command finds the daemon's pid in ORVANE_SESSION_BUS_PID (tests stop it to freeze the bus).
set -eu
own_runtime=""
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    own_runtime=$(mktemp -d)
    chmod 700 "$own_runtime"
    export XDG_RUNTIME_DIR=$own_runtime
fi
private=$(mktemp -d)
mkdir "$private/services"
for service in /usr/share/dbus-1/services/org.a11y.Bus.service; do
    [ ! -e "$service" ] || cp "$service" "$private/services/"
done
cat >"$private/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$private</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$private/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
mkfifo "$private/address"
dbus-daemon --config-file="$private/bus.conf" --nofork --nopidfile --print-address=3 \
    3>"$private/address" &
bus=$!
# A daemon a test left stopped would not hear the TERM.
trap 'kill -CONT "$bus" 2>/dev/null; kill "$bus" 2>/dev/null; wait "$bus" 2>/dev/null; rm -rf "$private"; [ -z "$own_runtime" ] || rm -rf "$own_runtime"' EXIT INT TERM
read -r address <"$private/address"
DBUS_SESSION_BUS_ADDRESS=$address ORVANE_SESSION_BUS_PID=$bus "$@"
