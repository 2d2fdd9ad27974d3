#pragma once

#include <QObject>

class QWidget;

// Puts the keyboard focus right once the last modal window (a dialog, the About window, an
// error box) has closed.
//
// Without a window manager nobody gives the focus back: the main window is activated again.
// And a window that a modal one blocked may still have been given the X focus (a click into
// it, a window manager): Qt hands it on to the modal window, the X server may ignore that, and
// when the modal window closes Qt asks for the focus to go where it already is, so the server
// sends no event and Qt has no focused window: menu letters and shortcuts go nowhere until the
// focus moves. Then the focus is moved once, off our window and back, so that Qt hears of it.
class FocusAfterModal : public QObject {
    Q_OBJECT
public:
    explicit FocusAfterModal(QWidget* mainWindow);
    ~FocusAfterModal() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void putFocusRight();
    void resynchroniseXFocus();

    QWidget* const mainWindow_;
};
