#include "DialogDriver.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

void answerNextFileDialog(std::function<void(QFileDialog*)> answer) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        answer(dialog);
    });
    poll->start();
}

void acceptNextFileDialog(const QString& path) {
    answerNextFileDialog([path](QFileDialog* dialog) {
        dialog->selectFile(path);
        // Through the base, where accept is public; the dialog's own override still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

void cancelNextFileDialog() {
    answerNextFileDialog([](QFileDialog* dialog) { dialog->reject(); });
}
