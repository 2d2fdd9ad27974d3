/*
 * Presents a TScrollBar to assistive technology as a scroll bar with a readable and settable
 * value. Reads come straight from the bar, while a new value goes through its scroll notification,
 * so the handler can adjust it as it does a user's scroll.
 */
#include "TScrollBarAccessible.h"

#include "TScrollBar.h"

namespace {

QAccessibleInterface* forTScrollBar(const QString& className, QObject* object) {
    if (className != QLatin1String("TScrollBar"))
        return nullptr;
    return new TScrollBarAccessible(static_cast<TScrollBar*>(object));
}

} // namespace

void TScrollBarAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(forTScrollBar);
        return true;
    }();
    Q_UNUSED(installed);
}

TScrollBarAccessible::TScrollBarAccessible(TScrollBar* bar)
    : QAccessibleWidget(bar, QAccessible::ScrollBar) {}

TScrollBar* TScrollBarAccessible::bar() const {
    return static_cast<TScrollBar*>(widget());
}

void* TScrollBarAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The result travels as void*, so it must already point at the value-interface part of this
    // object, whose address can differ from this.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TScrollBarAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value)
        return QString::number(bar()->Position());
    return QAccessibleWidget::text(t);
}

QVariant TScrollBarAccessible::currentValue() const {
    return bar()->Position();
}

void TScrollBarAccessible::setCurrentValue(const QVariant& value) {
    // The bar clamps the request, so 250 on a 0 to 100 bar becomes 100. While a handler waits the
    // scroll is held, and currentValue() can still give the old position after this returns.
    bar()->scrollTo(value.toInt());
}

QVariant TScrollBarAccessible::maximumValue() const {
    return bar()->maximum();
}

QVariant TScrollBarAccessible::minimumValue() const {
    return bar()->minimum();
}

QVariant TScrollBarAccessible::minimumStepSize() const {
    return bar()->SmallChange();
}
