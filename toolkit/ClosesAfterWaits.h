#pragma once

#include <QObject>

// A window asked to close while a handler waits (HandlerWait.h) closes once the wait is over,
// not under the handler, and after the error box should the wait end in one. On X11 Qt holds
// the close box's request with the user's input; a Wayland compositor's request, or a close
// from anywhere else, is held here while this lives.
class ClosesAfterWaits : public QObject {
public:
    ClosesAfterWaits();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
