#pragma once

#include <cstdint>

struct xcb_connection_t;

// The X server's own screen saver as a test sets it and reads it: set to come on after a
// second of idle time, so that a few seconds tell whether anything holds it off.
class XScreen {
public:
    static constexpr int kSaverTimeoutS = 1;
    // Long enough for the saver to come on twice over: the bound on the waits.
    static constexpr int kIdleMs = 2500;
    // Idle this long, as the server counts it, a saver that is not held is on: its timeout and
    // half as much again, for the server's own timer to have run.
    static constexpr std::uint32_t kDueMs = kSaverTimeoutS * 1500;

    XScreen();
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool connected() const { return root_ != 0; }
    // As a key press would: the saver goes off and the idle time starts again.
    void wake();
    bool saverOn() const;
    // The time since the last input (or wake) has passed the point where the saver comes on.
    bool due() const;
    // Wakes the screen, waits until the saver is due (or on), and tells whether it stayed off.
    bool heldOff();

private:
    template <class Read> auto query(Read read) const;
    xcb_connection_t* connection_;
    std::uint32_t root_ = 0;
};
