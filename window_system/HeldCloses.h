#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>

// The closes of the program's windows that cannot be carried out when they come, and are held
// until they can: one that comes while a handler waits, and one that an error box blocks.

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

// A close request for a window that an error box blocks is dropped by the box's modality;
// one that came while a handler held the loop (an open waiting on a file that never answers)
// only reaches the program once the box is up, and is dropped as well. While this lives, such
// requests are noted as the window system delivers them, and so is a close held through a
// handler's wait that comes due while the box is up; they are carried out when it goes, after
// the box. X11 tells them as WM_DELETE_WINDOW messages. Wayland has no such message to note:
// there a compositor's request for a window the box blocks is dropped, and only a close held
// through a handler's wait is carried out after the box.
class DeferredCloses : public QAbstractNativeEventFilter {
public:
    DeferredCloses();
    ~DeferredCloses() override;
    DeferredCloses(const DeferredCloses&) = delete;
    DeferredCloses& operator=(const DeferredCloses&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The one that lives now (the box shown last), if any.
    static DeferredCloses* active() { return active_; }
    // Closes the window when this goes.
    void request(QWidget* window);

private:
    static DeferredCloses* active_;
    DeferredCloses* const previous_;
    std::uint32_t protocols_ = 0;
    std::uint32_t deleteWindow_ = 0;
    QList<QPointer<QWidget>> requested_;
};
