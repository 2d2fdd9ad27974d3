/*
 * Opens an X connection together with the screen its display string selects, and reads single root
 * window pixels back as 24-bit colours.
 */
#include "XDisplay.h"

#include "Xcb.h"

#include <cstring>
#include <xcb/xcb.h>

XDisplay connectToX(const char* display) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even when it fails, and that object still has to be
        // released.
        xcb_disconnect(connection);
        return {};
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // A display of ":0.1" gives screenNumber 1, so one step reaches the second screen.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    return {connection, screens.data};
}

std::uint32_t screenPixel(xcb_connection_t* connection, std::uint32_t root, int x, int y) {
    const auto image =
        reply(xcb_get_image_reply(connection,
                                  xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                                std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                                  nullptr));
    std::uint32_t pixel = 0;
    if (image && xcb_get_image_data_length(image.get()) >= int(sizeof pixel))
        std::memcpy(&pixel, xcb_get_image_data(image.get()), sizeof pixel);
    // Drops the byte above the colour, so 0xff123456 reads as 0x123456.
    return pixel & 0xffffff;
}
