#pragma once

#include <QString>

// The information box: titled "Information", one OK button, centred on the screen, modal; the
// text is shown as it is, never read as markup.
void showInformation(const QString& text);
