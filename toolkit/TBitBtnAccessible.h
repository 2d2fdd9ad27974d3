#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>

class TBitBtn;

// What a screen reader learns of a TBitBtn: a button named by its caption that can be pressed,
// and for one that stays pressed in, a toggle with its state.
class TBitBtnAccessible : public QAccessibleWidget {
public:
    // Registers the interface with Qt's accessibility, once.
    static void install();

    explicit TBitBtnAccessible(TBitBtn* button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    TBitBtn* button() const;
};
