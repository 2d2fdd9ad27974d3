#pragma once

#include <QObject>

// Keeps Qt's focused window in step with the X server's once a modal window closes.
//
// A window that a modal one blocks may still be given the X focus (a click into it, a window
// manager). Qt then hands the focus on to the modal window, but the X server may ignore that
// request, so the blocked window keeps the X focus without Qt knowing. When the modal window
// closes, Qt asks for the focus to go to the window that is already focused: the X server
// sends no event, Qt has no focused window, and menu letters and shortcuts go nowhere until
// the focus moves. This object moves it once, off our window and back, so that Qt hears of it.
class FocusAfterModal : public QObject {
    Q_OBJECT
public:
    explicit FocusAfterModal(QObject* parent = nullptr);
    ~FocusAfterModal() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resynchronise();
};
