#pragma once

#include <QString>

class QWidget;

// A file-open dialog that also returns a typed name of a file that does not exist, and shows
// the last path chosen in it the next time it opens.
class TOpenDialog {
public:
    // filter in the form "Video files|*.avi"
    explicit TOpenDialog(const QString& filter)
        : filter_(filter) {}

    const QString& Filter() const { return filter_; }
    const QString& FileName() const { return fileName_; }
    // Runs the dialog modally; false on Cancel, otherwise FileName is the full path chosen.
    bool Execute(QWidget* parent);

    // "Video files|*.avi" as Qt writes it: "Video files (*.avi)".
    static QString qtFilter(const QString& filter);

private:
    bool run(QWidget* parent);

    QString filter_;
    QString fileName_;
};
