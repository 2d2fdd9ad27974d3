# shellcheck shell=sh
# Sourced by the tests' wrappers that need a session bus of their own.
#   start_private_bus DIR
# Starts a session bus listening in DIR (a private directory of the caller's, which it removes),
# sealed from the host: the only service it starts on demand is the accessibility bus. A
# desktop's own services (its portal, say) would answer in place of a test's stand-ins
# otherwise. What the daemon starts keeps its settings in memory: the accessibility bus writes
# its IsEnabled through GSettings, whose dconf backend would ask the host's settings service,
# which this bus cannot start, and the setting would read back false. Sets bus to the daemon's pid; the caller reads its address from the fifo
# DIR/address once a trap of its own stops the daemon.
start_private_bus() {
    mkdir "$1/services"
    a11y=/usr/share/dbus-1/services/org.a11y.Bus.service
    [ ! -e "$a11y" ] || cp "$a11y" "$1/services/"
    cat >"$1/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    mkfifo "$1/address"
    GSETTINGS_BACKEND=memory dbus-daemon --config-file="$1/bus.conf" --nofork --nopidfile --print-address=3 \
        3>"$1/address" &
    # shellcheck disable=SC2034 # the caller's
    bus=$!
}
