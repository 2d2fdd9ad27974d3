#pragma once

#include <QList>
#include <QPoint>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct xcb_connection_t;

// One pixel of the X screen read back over and over from a thread and an X connection of its
// own, each change of its colour kept with when it was seen: what the screen showed there and
// for how long, whatever the program says it drew. Asked to, it also asks the X server's
// Present for the time of every refresh, so that each change can be placed against the
// refreshes the server counts. Not connected() without an X server on $DISPLAY (on Wayland),
// nor under a Wayland compositor (Xwayland), where the root window holds no picture of the
// screen, nor without Present where refreshes are asked for.
class PixelWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Change {
        std::uint32_t colour; // 0xRRGGBB
        Clock::time_point at;
    };
    struct Span {
        Clock::time_point from;
        Clock::time_point to; // max() while it lasts
    };
    struct Refresh {
        std::uint64_t msc;
        Clock::time_point at;
    };
    enum class Refreshes { Ignored, Asked };

    // Reads the pixel again `between` after each read: a pause for the X server, which runs on
    // the cores of the program watched.
    explicit PixelWatch(QPoint point, Refreshes refreshes = Refreshes::Ignored,
                        Clock::duration between = std::chrono::milliseconds(1));
    ~PixelWatch();
    PixelWatch(const PixelWatch&) = delete;
    PixelWatch& operator=(const PixelWatch&) = delete;

    bool connected() const { return connection_ != nullptr; }
    QList<Change> changes() const;
    // The spans the pixel was the colour.
    std::vector<Span> spans(std::uint32_t colour) const;
    std::vector<Refresh> refreshes() const;

private:
    void run();
    void askForNextRefresh(std::uint64_t msc);
    void takeRefreshes();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    const QPoint point_;
    const Clock::duration between_;
    // Present's major opcode, which its events carry; 0 where refreshes are ignored.
    std::uint8_t presentOpcode_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QList<Change> changes_;
    std::vector<Refresh> refreshes_;
    std::thread thread_;
};
