#pragma once

#include <QList>
#include <QPoint>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

struct xcb_connection_t;

// One pixel of the X screen read back over and over from a thread and an X connection of its
// own, each change of its colour kept with when it was seen: what the screen showed there and
// for how long, whatever the program says it drew. Not connected() without an X server on
// $DISPLAY (on Wayland), nor under a Wayland compositor (Xwayland), where the root window holds no
// picture of the screen.
class PixelWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Change {
        std::uint32_t colour; // 0xRRGGBB
        Clock::time_point at;
    };

    explicit PixelWatch(QPoint point);
    ~PixelWatch();
    PixelWatch(const PixelWatch&) = delete;
    PixelWatch& operator=(const PixelWatch&) = delete;

    bool connected() const { return connection_ != nullptr; }
    QList<Change> changes() const;

private:
    void run();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    const QPoint point_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QList<Change> changes_;
    std::thread thread_;
};
