#pragma once

#include <QObject>

class QWidget;

// Gives the keyboard focus back to a main window once the last modal window over it (a
// dialog, the About window, a message box) has closed. A window manager does this itself;
// without one the focus would stay with the closed window, and the keys would go nowhere.
class ModalFocusReturn : public QObject {
    Q_OBJECT
public:
    explicit ModalFocusReturn(QWidget* mainWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void giveBack();

    QWidget* const mainWindow_;
};
