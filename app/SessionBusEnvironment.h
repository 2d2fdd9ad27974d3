#pragma once

// Where the session has no D-Bus session bus, the D-Bus library would start one of its own for
// the X display ("autolaunch"): dbus-launch and a dbus-daemon that outlive the program, and a
// ~/.dbus folder. This points the library at the per-user bus, the only place a session bus
// is looked for then, so that without one the program simply does without. A session bus
// named in DBUS_SESSION_BUS_ADDRESS is left as it is.
//
// And a bus that is there but does not answer a new connection within a moment (its daemon
// wedged, stopped or overloaded) is kept from Qt: Qt's own users of the bus (the accessibility
// bridge, the menu bar's look for a global menu) ask it on the window's thread and wait for as
// long as it takes, so the window would not show. They do without it for this run; the screen
// saver still waits for it, on threads of its own.
//
// Call it first in main, before any thread runs: it changes the environment.
void useOnlyARunningSessionBus();
