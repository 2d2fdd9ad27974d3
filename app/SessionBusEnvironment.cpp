#include "SessionBusEnvironment.h"

#include "SessionBus.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <unistd.h>

namespace {

// A running bus answers a new connection in a millisecond or two, a busy one in tens; one that
// does not answer delays the window by this much.
constexpr std::chrono::milliseconds kAnswerWithin(250);

} // namespace

void useOnlyARunningSessionBus() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); !address || !*address) {
        // The per-user bus that systemd and dbus-user-session start; the D-Bus library tries
        // it first too, and without it falls back to autolaunch.
        QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            runtime = "/run/user/" + QByteArray::number(getuid());
        // Bytes outside the few an address may hold as they are go as %XX.
        const QByteArray path = (runtime + "/bus").toPercentEncoding("/.*", "~");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
    }
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (askSessionBus(address, kAnswerWithin) != BusAnswer::Silent)
        return;
    setSessionBusAddress(address);
    // An address of no kind the D-Bus library knows: it fails at once, and starts nothing.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}
