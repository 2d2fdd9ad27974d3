#pragma once

#include <QString>

class QWidget;

// Sets a window's caption to exactly the text given: Qt would read "[*]" in it as the place of
// its modified mark and drop it.
void setCaption(QWidget& window, const QString& caption);
