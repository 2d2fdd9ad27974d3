#pragma once

#include <cstdint>

struct xcb_connection_t;

// The X server's own screen saver as a test sets it and reads it: set to come on after a
// second of idle time, so that a few seconds tell whether anything holds it off.
class XScreen {
public:
    static constexpr int kSaverTimeoutS = 1;
    // Long enough for the saver to come on twice over.
    static constexpr int kIdleMs = 2500;

    XScreen();
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool connected() const { return root_ != 0; }
    // As a key press would: the saver goes off and the idle time starts again.
    void wake();
    bool saverOn() const;

private:
    xcb_connection_t* connection_;
    std::uint32_t root_ = 0;
};
