#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

// Watches for the program's message boxes as a user would see them, notes what each showed
// and closes it with its OK button.
class ErrorBoxWatcher : public QObject {
    Q_OBJECT
public:
    struct Box {
        QString title;
        QString text; // as the user reads it, markup the box renders taken away
        QMessageBox::Icon icon;
        int buttons;
    };

    explicit ErrorBoxWatcher(QObject* parent = nullptr);

    const QList<Box>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }
    // Runs the event loop until `count` boxes have been seen or the time is up.
    bool waitForBoxes(int count, int timeoutMs = 5000);

private:
    void closeOpenBoxes();

    QTimer poll_;
    QList<Box> boxes_;
};
