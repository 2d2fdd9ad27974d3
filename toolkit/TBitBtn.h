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
    // Back to the palette's button-text colour, light or dark as the desktop has it.
    void resetFontColor();
};
