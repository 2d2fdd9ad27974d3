#pragma once

#include <QString>

// The information box: titled "Information", one OK button, centred on the screen, modal.
void showInformation(const QString& text);
