#pragma once

// The program ends with 0 however it ends. Qt's X11 platform ends it from inside the event
// loop with exit(1) when its connection to the display breaks (the X server died or was
// killed), and Xlib's fatal I/O handler does the same. While a guard stands, such an exit
// ends the process with 0 instead, at once: main's objects are never destroyed on that way
// out, and the destructors of statics would run under the engine's threads.
class ZeroExitGuard {
public:
    ZeroExitGuard();
    ~ZeroExitGuard();
    ZeroExitGuard(const ZeroExitGuard&) = delete;
    ZeroExitGuard& operator=(const ZeroExitGuard&) = delete;
};
