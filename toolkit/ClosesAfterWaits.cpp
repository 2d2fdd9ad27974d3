/*
 * Filters the whole application's events for window closes that arrive while a handler waits,
 * refuses them and hands the boundary a call that closes the window later.
 */
#include "ClosesAfterWaits.h"

#include "DeferredCloses.h"
#include "HandlerBoundary.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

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
    event->ignore();
    // How to close is decided when the call runs: if an error box is up by then, its
    // DeferredCloses takes the window.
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
