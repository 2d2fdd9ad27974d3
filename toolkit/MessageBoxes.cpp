/*
 * Shows a modal information box and returns once the user has closed it.
 */
#include "MessageBoxes.h"

#include "FocusAfterModal.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

void showInformation(const QString& text) {
    const FocusAfterModal focus;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    // Sized before the move, since centring uses the box's rectangle.
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->geometry().center() - box.rect().center());
    box.exec();
}
