/*
 * Watches the whole application for modal windows being hidden and then, from a queued call,
 * activates the main window if it needs it.
 */
#include "ModalFocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

ModalFocusReturn::ModalFocusReturn(QWidget* mainWindow)
    : QObject(mainWindow)
    , mainWindow_(mainWindow) {
    qApp->installEventFilter(this);
}

bool ModalFocusReturn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        const auto* window = static_cast<QWidget*>(watched);
        // Once the window is off the modal stack, which it leaves after this event.
        if (window->isWindow() && window->isModal())
            QMetaObject::invokeMethod(this, &ModalFocusReturn::giveBack, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ModalFocusReturn::giveBack() {
    // Checked when the queued call runs: closing a box over a dialog leaves the dialog modal, so
    // the main window waits for that one to close too.
    if (!QApplication::activeModalWidget() && mainWindow_->isVisible() &&
        !mainWindow_->isActiveWindow())
        mainWindow_->activateWindow();
}
