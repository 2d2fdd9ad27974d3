#pragma once

#include <QPointer>
#include <QWidget>

// Gives the keyboard back to the window that had it once a modal call of the toolkit's own (a
// file dialog, the About window, an information or error box) has ended, where no window
// manager does so: made before the call, it does its work as it goes out of scope after it.
//
// A window manager gives the focus back to the window a modal one was over, and is left to it.
// Without one the X focus falls back to the root window when the modal window goes: it is put
// on the window again, stamped with the X server's time. And when the focus never left that
// window (someone put it there while the modal window was up, Qt's move of it to the modal
// window was refused) no event would tell Qt it is back, and menu letters and shortcuts would
// go nowhere: then it is moved off the window and back. On Wayland the compositor gives the
// keyboard back, and this does nothing.
class FocusAfterModal {
public:
    FocusAfterModal();
    ~FocusAfterModal();
    FocusAfterModal(const FocusAfterModal&) = delete;
    FocusAfterModal& operator=(const FocusAfterModal&) = delete;

private:
    QPointer<QWidget> window_;
};
