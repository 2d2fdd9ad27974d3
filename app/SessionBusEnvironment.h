#pragma once

// Where the session has no D-Bus session bus, the D-Bus library would start one of its own for
// the X display ("autolaunch"): dbus-launch and a dbus-daemon that outlive the program, and a
// ~/.dbus folder. This points the library at the per-user bus, the only place a session bus
// is looked for then, so that without one the program simply does without. A session bus
// named in DBUS_SESSION_BUS_ADDRESS is left as it is.
// Call it first in main, before any thread runs: it changes the environment.
void useOnlyARunningSessionBus();
