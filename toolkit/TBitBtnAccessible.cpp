/*
 * Presents a TBitBtn to assistive technology as a push button, or as a toggle once its pressed-in
 * state is set. Name and state are read from the button at each query, so nothing here can go
 * stale, and a press action goes back to it as a click.
 */
#include "TBitBtnAccessible.h"

#include "TBitBtn.h"

namespace {

QAccessibleInterface* forTBitBtn(const QString& className, QObject* object) {
    // Qt also offers the names of base classes, so a subclass's object can match here; the exact
    // name is what makes the downcast below valid.
    if (className != QLatin1String("TBitBtn"))
        return nullptr;
    return new TBitBtnAccessible(static_cast<TBitBtn*>(object));
}

} // namespace

void TBitBtnAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(forTBitBtn);
        return true;
    }();
    Q_UNUSED(installed);
}

TBitBtnAccessible::TBitBtnAccessible(TBitBtn* button)
    : QAccessibleWidget(button, QAccessible::Button) {}

TBitBtn* TBitBtnAccessible::button() const {
    return static_cast<TBitBtn*>(widget());
}

QString TBitBtnAccessible::text(QAccessible::Text t) const {
    QString text = QAccessibleWidget::text(t);
    // A name set on the widget wins; otherwise the caption "&Pause" is read as "Pause". The
    // removal works on a copy.
    if (t == QAccessible::Name && text.isEmpty())
        text = button()->text().remove(QLatin1Char('&'));
    return text;
}

QAccessible::State TBitBtnAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    // What Qt's own interface for push buttons tells as well.
    state.defaultButton = button()->isDefault();
    // Unset means a plain button; false still means a toggle, reported unchecked.
    const std::optional<bool> pressedIn = button()->pressedIn();
    if (pressedIn) {
        // Checked for a toggle, pressed for the screen readers that read a button's state.
        state.checkable = true;
        state.checked = *pressedIn;
        state.pressed = *pressedIn;
    } else if (button()->isDown()) {
        state.pressed = true;
    }
    return state;
}

QStringList TBitBtnAccessible::actionNames() const {
    return QStringList(pressAction()) + QAccessibleWidget::actionNames();
}

void TBitBtnAccessible::doAction(const QString& actionName) {
    if (actionName == pressAction())
        button()->click();
    else
        QAccessibleWidget::doAction(actionName);
}
