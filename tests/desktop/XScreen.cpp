/*
 * Sets the X server's saver timeout on its own connection and reads the saver's state back through
 * the screen saver extension, with heldOff building on wake, due and saverOn.
 */
#include "XScreen.h"

#include "Xcb.h"

#include <QTest>
#include <xcb/screensaver.h>

XScreen::XScreen()
    : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_))
        return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    xcb_set_screen_saver(connection_, kSaverTimeoutS, 0, XCB_BLANKING_PREFERRED,
                         XCB_EXPOSURES_ALLOWED);
    xcb_flush(connection_);
}

XScreen::~XScreen() {
    xcb_disconnect(connection_);
}

void XScreen::wake() {
    xcb_force_screen_saver(connection_, XCB_SCREEN_SAVER_RESET);
    xcb_flush(connection_);
}

// A query without a reply reads as false, so saverOn and due both say no once the connection is
// lost.
template <class Read> auto XScreen::query(Read read) const {
    const auto info = reply(xcb_screensaver_query_info_reply(
        connection_, xcb_screensaver_query_info(connection_, root_), nullptr));
    return info && read(*info);
}

bool XScreen::saverOn() const {
    return query([](const auto& info) { return info.state == XCB_SCREENSAVER_STATE_ON; });
}

bool XScreen::due() const {
    return query([](const auto& info) { return info.ms_since_user_input >= kDueMs; });
}

bool XScreen::heldOff() {
    // The server handles one connection's requests in order, so the queries below see the idle
    // time already reset.
    wake();
    // Not a fixed time: the server's own count of the idle time says when the saver is due.
    if (!QTest::qWaitFor([&] { return due() || saverOn(); }, kIdleMs))
        return false;
    return !saverOn();
}
