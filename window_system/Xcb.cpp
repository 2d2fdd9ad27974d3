#include "Xcb.h"

#include <QGuiApplication>
#include <cstring>

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    auto answer = reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr));
    return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_connection_t* qtXConnection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
