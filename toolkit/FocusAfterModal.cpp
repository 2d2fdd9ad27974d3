#include "FocusAfterModal.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

FocusAfterModal::FocusAfterModal(QWidget* mainWindow)
    : QObject(mainWindow)
    , mainWindow_(mainWindow) {
    qApp->installEventFilter(this);
}

FocusAfterModal::~FocusAfterModal() {
    qApp->removeEventFilter(this);
}

bool FocusAfterModal::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        const auto* widget = static_cast<const QWidget*>(watched);
        // Queued: the window leaves the modal stack only once it has finished hiding.
        if (widget->isWindow() && widget->isModal())
            QMetaObject::invokeMethod(this, &FocusAfterModal::putFocusRight, Qt::QueuedConnection);
    }
    return false;
}

void FocusAfterModal::putFocusRight() {
    if (QApplication::activeModalWidget())
        return;
    if (mainWindow_->isVisible() && !mainWindow_->isActiveWindow())
        mainWindow_->activateWindow();
    resynchroniseXFocus();
}

void FocusAfterModal::resynchroniseXFocus() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return; // not on X: the platform reports focus changes itself
    xcb_connection_t* connection = x11->connection();
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
        &std::free);
    if (!focus)
        return;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        // Only a window of ours that has the X focus unknown to Qt is touched; the focus of
        // other programs is theirs.
        if (!window->isVisible() || window->winId() != focus->focus ||
            QGuiApplication::focusWindow() == window)
            continue;
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, XCB_NONE, XCB_CURRENT_TIME);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, focus->focus, XCB_CURRENT_TIME);
        xcb_flush(connection);
        return;
    }
}
