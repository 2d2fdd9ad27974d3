/*
 * Suspends the X server's own screen saver over Qt's X connection, once the server has shown it
 * has the extension in version 1.1 or later.
 */
#include "XScreenSaverSuspend.h"

#include "Xcb.h"

#include <xcb/screensaver.h>

std::unique_ptr<XScreenSaverSuspend> XScreenSaverSuspend::forThisDisplay() {
    xcb_connection_t* connection = qtXConnection();
    if (!connection || !hasExtension(connection, &xcb_screensaver_id))
        return nullptr;
    // Suspend came with version 1.1 of the extension.
    const auto version = reply(xcb_screensaver_query_version_reply(
        connection, xcb_screensaver_query_version(connection, 1, 1), nullptr));
    if (!version || (version->server_major_version == 1 && version->server_minor_version < 1))
        return nullptr;
    return std::make_unique<XScreenSaverSuspend>(connection);
}

void XScreenSaverSuspend::setSuspended(bool suspended) {
    // A repeated state sends nothing: the server counts suspensions, so two in a row would outlast
    // a single resume.
    if (suspended == suspended_)
        return;
    suspended_ = suspended;
    xcb_screensaver_suspend(connection_, suspended ? 1 : 0);
    xcb_flush(connection_);
}
