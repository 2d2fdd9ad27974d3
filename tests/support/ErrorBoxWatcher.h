#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>

// Watches for the program's message boxes as a user would see them, notes what each showed
// and closes it with its OK button. Each box's show is awaited, not a tick: none is missed.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closeBox(QMessageBox* box);

    QList<Box> boxes_;
};
