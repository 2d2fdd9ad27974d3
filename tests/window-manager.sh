# shellcheck shell=sh
# Sourced by the tests' window manager wrappers.
#   wait_for_window_manager NAME
# Returns once a window manager manages the screen of $DISPLAY: it announces itself on the root
# window then. Up to 30 s, a bound for a loaded machine (a start took over 10 s there), not a
# time given; past it the run ends, naming the window manager.
wait_for_window_manager() {
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        tries=$((tries + 1))
        [ "$tries" -lt 300 ] || { echo "$1 did not start" >&2; exit 1; }
        sleep 0.1
    done
}
