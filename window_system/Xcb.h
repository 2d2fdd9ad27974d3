#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

// The little of xcb that the window system's glue and the tests that look at the X server
// share. X11 only: on Wayland Qt has no X connection, and the glue does without.

// A reply of xcb's, which libxcb allocates with malloc, freed when it goes.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

// The atom of the name on the connection, made there if the server has none by that name yet;
// none when the server does not answer.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

// Qt's own connection to the X server; null on a display that is not X (Wayland, offscreen).
xcb_connection_t* qtXConnection();

// Whether the server has the extension. Ask before an extension's first request: libxcb closes
// the whole connection on a request to one the server lacks (Xwayland has no screen saver
// extension, Xephyr may have no MIT-SHM).
bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension);

// The first 32-bit values of a window's property (as many as length at the most), empty when it
// is not set.
std::vector<std::uint32_t> property32(xcb_connection_t* connection, xcb_window_t window,
                                      xcb_atom_t name, xcb_atom_t type, std::uint32_t length);

// Sends a client message of the type about the window, with up to five 32-bit values, to the
// destination's listeners of the events of the mask (none: the destination's owner), and
// flushes.
void sendClientMessage(xcb_connection_t* connection, xcb_window_t destination,
                       std::uint32_t eventMask, xcb_window_t window, xcb_atom_t type,
                       std::initializer_list<std::uint32_t> values = {});

// A window manager runs on the screen: it is the one client that redirects the root window's
// children.
bool windowManagerRuns(xcb_connection_t* connection, xcb_window_t root);

// A native event of Qt's as the X event of the kind (XCB_PROPERTY_NOTIFY...), or null when it
// is another.
template <class Event>
const Event* xcbEvent(const QByteArray& eventType, const void* message, std::uint8_t kind) {
    if (eventType != "xcb_generic_event_t")
        return nullptr;
    // The top bit tells an event that another client sent.
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    return (event->response_type & 0x7f) == kind ? static_cast<const Event*>(message) : nullptr;
}
