#pragma once

#include <QColor>
#include <QPushButton>
#include <optional>

// A push button whose caption colour can be set, as the Pause highlight needs. A button that
// stays pressed in until the next click tells its state to screen readers as a checked toggle;
// the handler decides the state, a click alone does not.
class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent = nullptr);

    // The caption colour set, or the palette's. It is shown as set where it reads on the
    // button's face as the style paints it; on a face too near it (red on a dark face) a lighter
    // or darker shade of it is shown instead.
    QColor FontColor() const { return fontColor_.value_or(palette().color(QPalette::ButtonText)); }
    void setFontColor(const QColor& color);
    // Back to the palette's button-text colour, light or dark as the desktop has it.
    void resetFontColor();

    // Makes the button a toggle for screen readers, pressed in or not.
    void setPressedIn(bool pressedIn);
    std::optional<bool> pressedIn() const { return pressedIn_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showFontColor();
    QList<QColor> faceBehindCaption(const QPalette& palette, QPalette::ColorGroup group) const;

    std::optional<QColor> fontColor_;
    bool showingFontColor_ = false;
    std::optional<bool> pressedIn_;
};
