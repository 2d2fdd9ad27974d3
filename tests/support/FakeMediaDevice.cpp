/*
 * Stands in for a real player by keeping the mode, position and frame in plain fields and logging
 * each command as text. Playback never advances by itself: the position changes only through
 * open(), seek() or the setter. Playback commands pass through accept(), which can refuse them,
 * while open() fails through openError_ instead.
 */
#include "FakeMediaDevice.h"

#include "Errors.h"

void FakeMediaDevice::setMode(Mode mode) {
    if (mode_ == mode)
        return;
    mode_ = mode;
    emit modeChanged();
}

bool FakeMediaDevice::accept(const QString& command) {
    // Logged before the check, so refused commands appear too. Refusal goes by the first word:
    // "seek 500" is looked up as "seek".
    commands_.append(command);
    return !refused_.contains(command.section(QLatin1Char(' '), 0, 0));
}

void FakeMediaDevice::open(const QString& absolutePath) {
    commands_.append(QStringLiteral("open ") + absolutePath);
    // The earlier file is dropped first, so a failed open leaves nothing open.
    open_ = false;
    frame_ = QImage();
    if (openError_) {
        setMode(Mode::NotReady);
        throw EMCIDeviceError(*openError_);
    }
    open_ = true;
    position_ = 0;
    if (!video_.isEmpty()) {
        frame_ = QImage(video_, QImage::Format_RGB32);
        frame_.fill(Qt::black);
    }
    setMode(Mode::Stopped);
}

void FakeMediaDevice::close() {
    commands_.append(QStringLiteral("close"));
    open_ = false;
    frame_ = QImage();
    setMode(Mode::NotReady);
}

bool FakeMediaDevice::play() {
    if (!accept(QStringLiteral("play")))
        return false;
    setMode(Mode::Playing);
    return true;
}

bool FakeMediaDevice::pause() {
    if (!accept(QStringLiteral("pause")))
        return false;
    setMode(Mode::Paused);
    return true;
}

bool FakeMediaDevice::resume() {
    if (!accept(QStringLiteral("resume")))
        return false;
    setMode(Mode::Playing);
    return true;
}

std::int32_t FakeMediaDevice::position() const {
    commands_.append(QStringLiteral("position"));
    return position_;
}

std::int32_t FakeMediaDevice::length() const {
    commands_.append(QStringLiteral("length"));
    return length_;
}

bool FakeMediaDevice::seek(std::int32_t ms) {
    if (!accept(QStringLiteral("seek %1").arg(ms)))
        return false;
    position_ = ms;
    // Seeking ends in Stopped even from Playing; play() must follow to go on.
    setMode(Mode::Stopped);
    return true;
}

void FakeMediaDevice::setOutputSize(QSize size) {
    commands_.append(QStringLiteral("setOutputSize %1x%2").arg(size.width()).arg(size.height()));
    outputSize_ = size;
    // The size is kept even when no frame exists to redraw.
    if (open_ && !frame_.isNull()) {
        frame_ = QImage(size, QImage::Format_RGB32);
        frame_.fill(Qt::black);
        emit frameRendered(false);
    }
}
