#include "TBitBtn.h"

#include "ReadableColour.h"
#include "TBitBtnAccessible.h"

#include <QAccessible>
#include <QEvent>

TBitBtn::TBitBtn(QWidget* parent)
    : QPushButton(parent) {
    TBitBtnAccessible::install();
}

void TBitBtn::setFontColor(const QColor& color) {
    fontColor_ = color;
    showFontColor();
}

void TBitBtn::resetFontColor() {
    fontColor_.reset();
    // The caption colour is the only role the button ever sets: an empty palette drops it, and
    // the button takes its parent's palette again.
    setPalette(QPalette());
}

void TBitBtn::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // The desktop's palette changed under a set colour (a dark theme chosen): its shade again.
    if (event->type() == QEvent::PaletteChange && fontColor_ && !showingFontColor_)
        showFontColor();
}

void TBitBtn::showFontColor() {
    showingFontColor_ = true;
    QPalette p = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::ButtonText,
                   readableOn(*fontColor_, p.color(group, QPalette::Button)));
    setPalette(p);
    showingFontColor_ = false;
}

void TBitBtn::setPressedIn(bool pressedIn) {
    if (pressedIn_ == pressedIn)
        return;
    const bool wasToggle = pressedIn_.has_value();
    pressedIn_ = pressedIn;
    QAccessible::State changed;
    changed.checked = true;
    changed.pressed = true;
    changed.checkable = !wasToggle;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}
