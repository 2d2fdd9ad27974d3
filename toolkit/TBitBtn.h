#pragma once

#include <QColor>
#include <QPushButton>

// A push button whose caption colour can be set, as the Pause highlight needs.
class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    QColor FontColor() const { return palette().color(QPalette::ButtonText); }
    void setFontColor(const QColor& color);
};
