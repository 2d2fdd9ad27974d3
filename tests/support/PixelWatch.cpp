#include "PixelWatch.h"

#include "XDisplay.h"

#include <QtGlobal>
#include <xcb/xcb.h>

PixelWatch::PixelWatch(QPoint point)
    : point_(point) {
    // Under a Wayland compositor (Xwayland) the root window holds no picture of the screen:
    // the compositor shows the windows, and the root reads back black.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    const XDisplay display = connectToX(nullptr);
    if (!display.connection)
        return;
    connection_ = display.connection;
    root_ = display.screen->root;
    thread_ = std::thread([this] { run(); });
}

PixelWatch::~PixelWatch() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (connection_)
        xcb_disconnect(connection_);
}

QList<PixelWatch::Change> PixelWatch::changes() const {
    const std::lock_guard lock(mutex_);
    return changes_;
}

void PixelWatch::run() {
    while (!stop_ && !xcb_connection_has_error(connection_)) {
        const std::uint32_t colour = screenPixel(connection_, root_, point_.x(), point_.y());
        const Clock::time_point at = Clock::now();
        {
            const std::lock_guard lock(mutex_);
            if (changes_.isEmpty() || changes_.last().colour != colour)
                changes_.append({colour, at});
        }
        // Many reads in a frame of the video, and the X server left time for the player.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
