#include "SessionBusEnvironment.h"

#include <QByteArray>
#include <cstdlib>
#include <unistd.h>

void useOnlyARunningSessionBus() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return;
    // The per-user bus that systemd and dbus-user-session start; the D-Bus library tries it
    // first too, and without it falls back to autolaunch.
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = "/run/user/" + QByteArray::number(getuid());
    // Bytes outside the few an address may hold as they are go as %XX.
    const QByteArray path = (runtime + "/bus").toPercentEncoding("/.*", "~");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
}
