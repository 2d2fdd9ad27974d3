#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>

struct xcb_connection_t;
struct xcb_screen_t;

// A test's own connection to an X server, with the screen the display names.
struct XDisplay {
    xcb_connection_t* connection = nullptr; // null when no server answered
    const xcb_screen_t* screen = nullptr;
};

// The display named, or $DISPLAY for null. The caller disconnects. Atoms and replies: Xcb.h.
XDisplay connectToX(const char* display);

// The root window's pixels in the area, read from the server as 32-bit pixels (a screen 24 or 32
// bits deep); null when it does not answer.
QImage screenArea(xcb_connection_t* connection, std::uint32_t root, QRect area);
// The colour (0xRRGGBB) of the pixel at x, y of the root window, read from the server; 0 when it
// does not answer.
std::uint32_t screenPixel(xcb_connection_t* connection, std::uint32_t root, int x, int y);
