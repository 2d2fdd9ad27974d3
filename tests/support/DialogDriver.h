#pragma once

#include <QString>
#include <functional>

class QFileDialog;

// Hands the next file dialog to the answer, which must close it, once the dialog has shown and
// its loop runs. The show itself is awaited, not a tick: no machine is too slow for it.
void answerNextFileDialog(std::function<void(QFileDialog*)> answer);
// Types the path into the dialog's name field and confirms, as a user would. The field takes the
// name whether or not it has the keyboard, which the dialog may or may not have given it yet.
void chooseFile(QFileDialog* dialog, const QString& path);
// Answers the next file dialog as a user would: types the path and confirms, or cancels.
void acceptNextFileDialog(const QString& path);
void cancelNextFileDialog();
