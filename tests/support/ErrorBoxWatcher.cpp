#include "ErrorBoxWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>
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
    qApp->installEventFilter(this);
}

bool ErrorBoxWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || event->spontaneous())
        return false;
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (!box)
        return false;
    // Answered from the box's own loop, which is not running yet while it shows.
    QMetaObject::invokeMethod(
        this, [this, box = QPointer<QMessageBox>(box)] { closeBox(box); }, Qt::QueuedConnection);
    return false;
}

void ErrorBoxWatcher::closeBox(QMessageBox* box) {
    if (!box || !box->isVisible())
        return;
    boxes_.append(
        {box->windowTitle(), shownText(box), box->icon(), static_cast<int>(box->buttons().size())});
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    if (ok)
        ok->click();
    else
        box->reject();
}

bool ErrorBoxWatcher::waitForBoxes(int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return boxes_.size() >= count; }, timeoutMs);
}
