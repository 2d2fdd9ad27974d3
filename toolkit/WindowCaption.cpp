#include "WindowCaption.h"

#include <QWidget>

void setCaption(QWidget& window, const QString& caption) {
    // Qt shows each doubled placeholder as one literal "[*]".
    const QString placeholder = QStringLiteral("[*]");
    window.setWindowTitle(QString(caption).replace(placeholder, placeholder + placeholder));
}
