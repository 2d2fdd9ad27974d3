#include "ErrorBoxWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTextDocumentFragment>

namespace {

// The text as the box shows it: markup that the box reads as such is not seen as written.
QString shownText(const QMessageBox* box) {
    const Qt::TextFormat format = box->textFormat();
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(box->text()));
    return rich ? QTextDocumentFragment::fromHtml(box->text()).toPlainText() : box->text();
}

} // namespace

ErrorBoxWatcher::ErrorBoxWatcher(QObject* parent)
    : QObject(parent) {
    poll_.setInterval(5);
    connect(&poll_, &QTimer::timeout, this, &ErrorBoxWatcher::closeOpenBoxes);
    poll_.start();
}

void ErrorBoxWatcher::closeOpenBoxes() {
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box || !box->isVisible() || box->property("watcherSeen").toBool())
            continue;
        box->setProperty("watcherSeen", true);
        boxes_.append({box->windowTitle(), shownText(box), box->icon(),
                       static_cast<int>(box->buttons().size())});
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        if (ok)
            ok->click();
        else
            box->reject();
    }
}

bool ErrorBoxWatcher::waitForBoxes(int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return boxes_.size() >= count; }, timeoutMs);
}
