#include "DeferredCloses.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

std::uint32_t internAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, std::uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const std::uint32_t atom = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

DeferredCloses::DeferredCloses() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    protocols_ = internAtom(x11->connection(), "WM_PROTOCOLS");
    deleteWindow_ = internAtom(x11->connection(), "WM_DELETE_WINDOW");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DeferredCloses::~DeferredCloses() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const QPointer<QWidget>& window : std::as_const(requested_)) {
        if (window)
            window->close();
    }
}

bool DeferredCloses::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->type != protocols_ || client->data.data32[0] != deleteWindow_)
        return false;
    const QWidget* box = QApplication::activeModalWidget();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        // The box's own close box closes the box, as ever.
        if (window != box && window->testAttribute(Qt::WA_WState_Created) &&
            window->winId() == client->window && !requested_.contains(window))
            requested_.append(window);
    }
    return false;
}
