/*
 * Caps Qt's shared thread pool and shows handler errors in a modal box while the application
 * object lives. The constructor publishes the object and swaps in its own reporter, keeping the
 * earlier one for the destructor to put back.
 */
#include "Application.h"

#include "FocusAfterModal.h"
#include "HandlerBoundary.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QThreadPool>
#include <QWidget>
#include <algorithm>

TApplication* TApplication::instance_ = nullptr;

TApplication::TApplication(QApplication& app)
    : title_(titleFromExecutable(app.applicationFilePath())) {
    instance_ = this;
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::min(pool->maxThreadCount(), kPaintThreads));
    previousReporter_ =
        setErrorReporter([this](const QString& message) { ShowException(message); });
}

TApplication::~TApplication() {
    // The reporter in place captures this, so it must be replaced before the object goes.
    setErrorReporter(std::move(previousReporter_));
    instance_ = nullptr;
}

QString TApplication::titleFromExecutable(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // Without a full stop indexOf gives -1, and left(-1) keeps the whole name.
    const QString stem = name.left(name.indexOf(QLatin1Char('.')));
    if (stem.isEmpty())
        return stem;
    return stem.left(1).toUpper() + stem.mid(1).toLower();
}

QString TApplication::errorBoxText(const QString& message) {
    // The empty test comes first because back() needs a character. A final ! (33) is left alone,
    // while ? (63) gets the full stop.
    if (message.isEmpty() || message.back().unicode() <= u'.')
        return message;
    return message + QLatin1Char('.');
}

void TApplication::ShowException(const QString& message) {
    // A widget that grabbed the mouse itself would keep the pointer from the box.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    const DeferredCloses closes;
    const FocusAfterModal focus;
    QMessageBox box(QMessageBox::Critical, title_, errorBoxText(message), QMessageBox::Ok);
    // Messages carry file names, which may look like markup; they are shown as they are.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
