#pragma once

#include <QObject>
#include <memory>
#include <vector>

class BusHold;
class XScreenSaverSuspend;

// Keeps the screen saver and idle blanking away while it is told a video plays, and lets go as
// soon as it is told otherwise or this object goes. It asks all that may blank the screen:
// the screen saver service and the desktop portal on the session bus, whichever runs, and on
// X the X server's own screen saver as well, for a service may answer without holding anything
// (a portal whose backend has no screen saver to ask). Without a session bus it starts none.
// Nothing here waits for the bus but the end, and that briefly.
class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    // Nothing plays yet.
    explicit ScreenSaverInhibitor(QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // Each change as it comes: the changes of one turn of the event loop reach the bus together.
    void setPlaying(bool playing);

private:
    void tellTheBus();

    std::vector<std::unique_ptr<BusHold>> busHolds_;
    // The changes not yet told to the bus holds, oldest first.
    std::vector<bool> untold_;
    const std::unique_ptr<XScreenSaverSuspend> xSuspend_;
};
