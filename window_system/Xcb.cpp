/*
 * Turns xcb's paired request and reply calls into single blocking ones. The queries built on
 * reply() wait for their answer at once and free it on return; protocol errors are discarded, so a
 * failed request looks like a missing answer.
 */
#include "Xcb.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstring>

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    auto answer = reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr));
    return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_connection_t* qtXConnection() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension) {
    // libxcb caches this answer and owns it, so it must not go through reply(), which would free
    // it.
    const xcb_query_extension_reply_t* answer = xcb_get_extension_data(connection, extension);
    return answer && answer->present;
}

std::vector<std::uint32_t> property32(xcb_connection_t* connection, xcb_window_t window,
                                      xcb_atom_t name, xcb_atom_t type, std::uint32_t length) {
    auto answer = reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, length), nullptr));
    // An unset property answers with format 0; one of another type carries no value, so both give
    // an empty vector.
    if (!answer || answer->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(answer.get()));
    // The length is in bytes: 16 bytes make 4 values.
    return std::vector<std::uint32_t>(values,
                                      values + xcb_get_property_value_length(answer.get()) / 4);
}

void sendClientMessage(xcb_connection_t* connection, xcb_window_t destination,
                       std::uint32_t eventMask, xcb_window_t window, xcb_atom_t type,
                       std::initializer_list<std::uint32_t> values) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    // Values past the fifth are dropped; slots not given stay zero from the initialisation above.
    std::copy_n(values.begin(), std::min<std::size_t>(values.size(), 5), message.data.data32);
    xcb_send_event(connection, 0, destination, eventMask, reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

bool windowManagerRuns(xcb_connection_t* connection, xcb_window_t root) {
    auto attributes = reply(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, root), nullptr));
    // all_event_masks combines every client's selections, while your_event_mask would show just
    // this connection's.
    return attributes && (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}
