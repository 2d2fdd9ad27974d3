#include "SessionBus.h"

#include <QFileInfo>
#include <QtGlobal>

std::optional<QString> sessionBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    // systemd's user bus, which libdbus also takes when the variable is unset.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtimeDir.isEmpty())
        return std::nullopt;
    const QString socket = runtimeDir + QStringLiteral("/bus");
    if (!QFileInfo(socket).exists())
        return std::nullopt;
    return QStringLiteral("unix:path=") + socket;
}
