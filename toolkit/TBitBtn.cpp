#include "TBitBtn.h"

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
