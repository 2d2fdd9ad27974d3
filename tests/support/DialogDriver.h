#pragma once

#include <QString>

// Answers the next file dialog as a user would: types the path and confirms, or cancels.
void acceptNextFileDialog(const QString& path);
void cancelNextFileDialog();
