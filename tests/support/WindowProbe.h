#pragma once

#include <QPoint>
#include <QRect>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

struct xcb_connection_t;

// What a window manager asks of a window and sees of it, done from a thread and an X
// connection of its own, so that a program whose UI thread is held cannot hold up the asking:
// the ping a window manager sends to find a hung window (_NET_WM_PING), asked again as soon
// as it is answered, and the repaint a window owes once something that covered it goes (no
// compositor keeps the covered pixels: the window draws them again).
class WindowProbe {
public:
    using Clock = std::chrono::steady_clock;

    // Starts pinging the top-level X window at once, and again `between` after each answer;
    // false from connected() without an X server on $DISPLAY.
    explicit WindowProbe(std::uint32_t window,
                         std::chrono::milliseconds between = std::chrono::milliseconds(10));
    ~WindowProbe();
    WindowProbe(const WindowProbe&) = delete;
    WindowProbe& operator=(const WindowProbe&) = delete;

    bool connected() const { return connection_ != nullptr; }
    // The longest a ping has gone unanswered since the last restart, one still waiting
    // counted up to now.
    std::chrono::milliseconds longestUnanswered() const;
    int answered() const { return answered_.load(); }
    // Starts the count again from now.
    void restart();

    // Covers the area (in root coordinates) with a window without a frame and takes it away
    // again: how long the screen then kept the cover's colour there, the time the window under
    // it took to repaint; `giveUp` when it had not by then.
    std::chrono::milliseconds timeToRepaint(QRect area, std::chrono::milliseconds giveUp);
    // WM_DELETE_WINDOW, what a window manager sends for the close box or Alt+F4.
    void requestClose();

private:
    void run();
    void sendPing(std::uint32_t stamp);
    std::uint32_t pixelAt(QPoint point);

    xcb_connection_t* connection_ = nullptr;
    const std::uint32_t window_;
    const std::chrono::milliseconds between_;
    std::uint32_t root_ = 0;
    std::uint32_t protocols_ = 0;
    std::uint32_t ping_ = 0;
    std::uint32_t deleteWindow_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    // Guards the times below, written by the pinging thread and read by the test.
    mutable std::mutex mutex_;
    Clock::time_point sentAt_;
    bool waiting_ = false;
    Clock::duration longest_{};
    // Keeps the connection's requests one at a time: the thread pings, the test covers.
    std::mutex requests_;
    std::thread thread_;
};
