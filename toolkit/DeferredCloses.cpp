/*
 * Gathers windows asked to close while an instance lives and closes them in its destructor.
 * Requests come through request() or, on X11, from the window manager's close messages, which the
 * native filter reads before Qt does. Instances nest: active_ is the innermost, and each restores
 * the one before it, so they must end in reverse order.
 */
#include "DeferredCloses.h"

#include "HandlerBoundary.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <cstdlib>
#include <utility>
#include <xcb/xcb.h>

namespace {

std::uint32_t internAtom(xcb_connection_t* connection, const char* name) {
    // The 1 asks for an existing atom only: an unknown name gives XCB_ATOM_NONE, as does a failed
    // request.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, std::uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const std::uint32_t atom = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

DeferredCloses* DeferredCloses::active_ = nullptr;

DeferredCloses::DeferredCloses()
    : previous_(std::exchange(active_, this)) {
    // Off X11 no native filter is installed, and windows arrive through request() alone; removing
    // the filter in the destructor then does nothing.
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    protocols_ = internAtom(x11->connection(), "WM_PROTOCOLS");
    deleteWindow_ = internAtom(x11->connection(), "WM_DELETE_WINDOW");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DeferredCloses::~DeferredCloses() {
    // Restored before the closes below, so that a request they cause goes to the outer instance
    // and not into the list being walked.
    active_ = previous_;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const QPointer<QWidget>& window : std::as_const(requested_)) {
        // Null if the window was destroyed since it was asked to close.
        if (window)
            window->close();
    }
}

void DeferredCloses::request(QWidget* window) {
    // A window asked twice is closed once.
    if (!requested_.contains(window))
        requested_.append(window);
}

bool DeferredCloses::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, as close requests are: 0xa1 becomes 0x21,
    // a client message.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->type != protocols_ || client->data.data32[0] != deleteWindow_)
        return false;
    const QWidget* box = QApplication::activeModalWidget();
    const QWidgetList windows = QApplication::topLevelWidgets();
    // winId() would create a native window for a widget without one, so the created attribute is
    // tested first.
    for (QWidget* window : windows) {
        // The box's own close box closes the box, as ever.
        if (window != box && window->testAttribute(Qt::WA_WState_Created) &&
            window->winId() == client->window)
            request(window);
    }
    // The message is only noted here and still goes on to Qt.
    return false;
}

ClosesAfterWaits::ClosesAfterWaits() {
    QCoreApplication::instance()->installEventFilter(this);
}

bool ClosesAfterWaits::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close || !handlerWaits() || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    // Pop-ups and tool tips close as they do.
    if (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog)
        return false;
    // Ignoring the event keeps the window open; returning true below keeps it from the window's
    // own handler.
    event->ignore();
    deliverOrHold(
        window,
        [window] {
            if (DeferredCloses* closes = DeferredCloses::active())
                closes->request(window);
            else
                window->close();
        },
        window);
    return true;
}
