#pragma once

struct xcb_connection_t;
struct xcb_screen_t;

// A test's own connection to an X server, with the screen the display names.
struct XDisplay {
    xcb_connection_t* connection = nullptr; // null when no server answered
    const xcb_screen_t* screen = nullptr;
};

// The display named, or $DISPLAY for null. The caller disconnects. Atoms and replies: Xcb.h.
XDisplay connectToX(const char* display);
