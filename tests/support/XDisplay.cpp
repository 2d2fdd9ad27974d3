/*
 * Opens an X connection and copies pixels of the root window into a QImage. connectToX supplies
 * the connection and the root that the two readers take, and screenPixel is a screenArea of one
 * pixel.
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
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    return {connection, screens.data};
}

QImage screenArea(xcb_connection_t* connection, std::uint32_t root, QRect area) {
    const auto image = reply(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(area.x()),
                      std::int16_t(area.y()), std::uint16_t(area.width()),
                      std::uint16_t(area.height()), ~0u),
        nullptr));
    // Rows of 32-bit pixels are padded to no more than their own 32 bits.
    const qsizetype bytesPerLine = qsizetype(area.width()) * 4;
    // A reply in another pixel size is turned away too: a 10 by 2 area must bring 80 bytes, or the
    // row copies would not match the data.
    if (!image || xcb_get_image_data_length(image.get()) != bytesPerLine * area.height())
        return {};
    QImage pixels(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(pixels.scanLine(y), xcb_get_image_data(image.get()) + y * bytesPerLine,
                    std::size_t(bytesPerLine));
    return pixels;
}

std::uint32_t screenPixel(xcb_connection_t* connection, std::uint32_t root, int x, int y) {
    const QImage pixel = screenArea(connection, root, QRect(x, y, 1, 1));
    // Drops the top byte, so 0xffff0000 becomes 0xff0000.
    return pixel.isNull() ? 0 : pixel.pixel(0, 0) & 0xffffff;
}
