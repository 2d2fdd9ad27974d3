#pragma once

#include <QString>
#include <functional>

class QFileDialog;

// Hands the next file dialog, once it shows, to the answer, which must close it.
void answerNextFileDialog(std::function<void(QFileDialog*)> answer);
// Answers the next file dialog as a user would: types the path and confirms, or cancels.
void acceptNextFileDialog(const QString& path);
void cancelNextFileDialog();
