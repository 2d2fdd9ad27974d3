/*
 * Postpones window closes that come at a moment when they cannot run. ClosesAfterWaits stops a
 * close event during a handler's wait and passes it to deliverOrHold; when delivered, it goes to
 * the active DeferredCloses, or straight to the window if there is none. DeferredCloses also notes
 * close requests from native X messages, and its destructor closes the windows noted.
 */
#include "HeldCloses.h"

#include "HandlerBoundary.h"
#include "Xcb.h"

#include <QApplication>
#include <QCloseEvent>
#include <utility>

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
    // Ignored as well as filtered, so that a caller of close() learns the window stayed open.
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

DeferredCloses* DeferredCloses::active_ = nullptr;

DeferredCloses::DeferredCloses()
    : previous_(std::exchange(active_, this)) {
    xcb_connection_t* x = qtXConnection();
    if (!x)
        return;
    protocols_ = internAtom(x, "WM_PROTOCOLS");
    deleteWindow_ = internAtom(x, "WM_DELETE_WINDOW");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DeferredCloses::~DeferredCloses() {
    // Instances form a stack through previous_, so they must be destroyed in the reverse order of
    // their making.
    active_ = previous_;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    // The guarded pointers turn null if a window is deleted meanwhile, even by an earlier close in
    // this loop.
    for (const QPointer<QWidget>& window : std::as_const(requested_)) {
        if (window)
            window->close();
    }
}

void DeferredCloses::request(QWidget* window) {
    if (!requested_.contains(window))
        requested_.append(window);
}

bool DeferredCloses::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    const auto* client =
        xcbEvent<xcb_client_message_event_t>(eventType, message, XCB_CLIENT_MESSAGE);
    if (!client || client->type != protocols_ || client->data.data32[0] != deleteWindow_)
        return false;
    const QWidget* box = QApplication::activeModalWidget();
    const QWidgetList windows = QApplication::topLevelWidgets();
    // WA_WState_Created is tested before winId(), which would otherwise create a native window for
    // a widget without one.
    for (QWidget* window : windows) {
        // The box's own close box closes the box, as ever.
        if (window != box && window->testAttribute(Qt::WA_WState_Created) &&
            window->winId() == client->window)
            request(window);
    }
    return false;
}
