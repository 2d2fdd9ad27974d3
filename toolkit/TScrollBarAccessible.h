#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

class TScrollBar;

// What a screen reader learns of a TScrollBar: a scroll bar with its value, which the reader
// may set. Setting it scrolls as the user would, through the bar's notifications.
class TScrollBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // Registers the interface with Qt's accessibility, once.
    static void install();

    explicit TScrollBarAccessible(TScrollBar* bar);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    TScrollBar* bar() const;
};
