#pragma once

#include "MediaDevice.h"

#include <QObject>
#include <memory>
#include <vector>

class BusHold;
class XScreenSaverSuspend;

// Keeps the screen saver and idle blanking away while the media device plays, and lets go as
// soon as it does anything else or this object goes. It asks all that may blank the screen:
// the screen saver service and the desktop portal on the session bus, whichever runs, and on
// X the X server's own screen saver as well, for a service may answer without holding anything
// (a portal whose backend has no screen saver to ask). Without a session bus it starts none.
// Nothing here waits for the bus but the end, and that briefly.
class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(const MediaDevice& device, QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

private:
    void follow();
    void tellTheBus();

    const MediaDevice& device_;
    std::vector<std::unique_ptr<BusHold>> busHolds_;
    // The changes not yet told to the bus holds, oldest first.
    std::vector<bool> untold_;
    const std::unique_ptr<XScreenSaverSuspend> xSuspend_;
};
