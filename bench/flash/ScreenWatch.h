#pragma once

#include <QPoint>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct xcb_connection_t;

// An observer outside the program, on an X connection and a thread of its own: reads one pixel
// of the screen over and over and notes each change of its colour, and asks the X server's
// Present for the time of every refresh, so that each change is placed against the refreshes
// the server counts. X11 with Present only; not connected() elsewhere.
class ScreenWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Change {
        std::uint32_t colour; // 0xRRGGBB
        Clock::time_point at;
    };
    struct Span {
        Clock::time_point from;
        Clock::time_point to;
    };
    struct Refresh {
        std::uint64_t msc;
        Clock::time_point at;
    };

    explicit ScreenWatch(QPoint point);
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    bool connected() const { return connection_ != nullptr; }
    std::vector<Change> changes() const;
    // The spans the pixel was the colour, the last one closed or not.
    std::vector<Span> spans(std::uint32_t colour) const;
    std::vector<Refresh> refreshes() const;

private:
    void run();
    void askForNextRefresh(std::uint64_t msc);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t events_ = 0;
    std::uint8_t presentOpcode_ = 0;
    const QPoint point_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Change> changes_;
    std::vector<Refresh> refreshes_;
    std::thread thread_;
};
