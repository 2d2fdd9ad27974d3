#include "DialogDriver.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>

namespace {

// Watches the application's events for the next file dialog's show.
class NextFileDialog : public QObject {
public:
    explicit NextFileDialog(std::function<void(QFileDialog*)> answer)
        : QObject(qApp)
        , answer_(std::move(answer)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || event->spontaneous())
            return false;
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        if (!dialog)
            return false;
        qApp->removeEventFilter(this);
        // Queued: the dialog is still inside show(), and its loop, which the answer ends, has
        // not started.
        QMetaObject::invokeMethod(
            dialog, [dialog, answer = std::move(answer_)] { answer(dialog); },
            Qt::QueuedConnection);
        deleteLater();
        return false;
    }

private:
    std::function<void(QFileDialog*)> answer_;
};

} // namespace

void answerNextFileDialog(std::function<void(QFileDialog*)> answer) {
    new NextFileDialog(std::move(answer));
}

void chooseFile(QFileDialog* dialog, const QString& path) {
    // Drops what the dialog had selected and goes to the path's folder.
    dialog->selectFile(path);
    // The name itself into the field: selectFile() leaves a field that has the keyboard as it
    // is, and the dialog would then take its folder for the answer and stay open.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    // Through the base, where accept is public; the dialog's own override still runs.
    static_cast<QDialog*>(dialog)->accept();
}

void acceptNextFileDialog(const QString& path) {
    answerNextFileDialog([path](QFileDialog* dialog) { chooseFile(dialog, path); });
}

void cancelNextFileDialog() {
    answerNextFileDialog([](QFileDialog* dialog) { dialog->reject(); });
}
