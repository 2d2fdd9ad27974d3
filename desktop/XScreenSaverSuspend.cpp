#include "XScreenSaverSuspend.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/screensaver.h>

std::unique_ptr<XScreenSaverSuspend> XScreenSaverSuspend::forThisDisplay() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Other platforms may answer too, without a connection (offscreen does).
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    // Suspend came with version 1.1 of the extension.
    const std::unique_ptr<xcb_screensaver_query_version_reply_t, decltype(&std::free)> version(
        xcb_screensaver_query_version_reply(
            connection, xcb_screensaver_query_version(connection, 1, 1), nullptr),
        &std::free);
    if (!version || (version->server_major_version == 1 && version->server_minor_version < 1))
        return nullptr;
    return std::make_unique<XScreenSaverSuspend>(connection);
}

void XScreenSaverSuspend::setSuspended(bool suspended) {
    if (suspended == suspended_)
        return;
    suspended_ = suspended;
    xcb_screensaver_suspend(connection_, suspended ? 1 : 0);
    xcb_flush(connection_);
}
