#pragma once

#include <memory>

struct xcb_connection_t;

// The X server's own screen saver and its power saving, suspended through the XScreenSaver
// extension. The server counts a client's suspensions and drops them when it disconnects.
class XScreenSaverSuspend {
public:
    // Null where the program does not run on X or the server lacks the extension.
    static std::unique_ptr<XScreenSaverSuspend> forThisDisplay();

    explicit XScreenSaverSuspend(xcb_connection_t* connection)
        : connection_(connection) {}
    ~XScreenSaverSuspend() { setSuspended(false); }
    XScreenSaverSuspend(const XScreenSaverSuspend&) = delete;
    XScreenSaverSuspend& operator=(const XScreenSaverSuspend&) = delete;

    void setSuspended(bool suspended);

private:
    xcb_connection_t* const connection_;
    bool suspended_ = false;
};
