#include "TBitBtn.h"

#include "TBitBtnAccessible.h"

#include <QAccessible>

TBitBtn::TBitBtn(QWidget* parent)
    : QPushButton(parent) {
    TBitBtnAccessible::install();
}

void TBitBtn::setFontColor(const QColor& color) {
    QPalette p = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::ButtonText, color);
    setPalette(p);
}

void TBitBtn::resetFontColor() {
    // The caption colour is the only role the button ever sets: an empty palette drops it, and
    // the button takes its parent's palette again.
    setPalette(QPalette());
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
