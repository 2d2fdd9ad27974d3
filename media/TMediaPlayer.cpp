/*
 * Ties one media device to at most one display: commands go down to the device, and its rendered
 * frames come back through a signal and are passed on with the current rectangle. Opening a file
 * clears the old picture, then takes the video's size as the rectangle and tells the device what
 * size to render at. The display is optional, so each path to it checks for null first.
 */
#include "TMediaPlayer.h"

#include "Errors.h"

#include <QFileInfo>

TMediaPlayer::TMediaPlayer(MediaDevice& device, QObject* parent)
    : QObject(parent)
    , device_(device) {
    connect(&device_, &MediaDevice::frameRendered, this, &TMediaPlayer::present);
    // A sound-only file runs no video: no frame is coming for a picture to wait for.
    connect(&device_, &MediaDevice::modeChanged, this, [this] {
        if (display_)
            display_->setVideoRunning(device_.mode() == MediaDevice::Mode::Playing &&
                                      device_.hasVideo());
    });
}

void TMediaPlayer::present(bool newFrame) {
    if (display_ && device_.isOpen() && device_.hasVideo())
        display_->presentVideoFrame(device_.frame(), displayRect_, newFrame);
}

void TMediaPlayer::clearDisplay() {
    if (!display_)
        return;
    display_->setVideoRunning(false);
    display_->clearVideo();
}

void TMediaPlayer::setDisplay(VideoDisplay* display) {
    if (display == display_)
        return;
    // Clearing acts on the current display, so it has to come before the pointer changes; the
    // frame at hand is then shown in the new one without waiting for the next.
    clearDisplay();
    display_ = display;
    present(false);
}

void TMediaPlayer::requireOpen() const {
    if (!device_.isOpen())
        throw EMCIDeviceError(QStringLiteral("No MCI device open"));
}

void TMediaPlayer::Open() {
    if (device_.isOpen())
        device_.close();
    // The closed video leaves the panel; a sound-only file shows no picture of its own.
    clearDisplay();
    // Reset before opening, so a sound-only file or a failed open does not keep the size of the
    // previous video.
    displaySize_ = QSize();
    try {
        device_.open(QFileInfo(fileName_).absoluteFilePath());
    } catch (const EMCIDeviceError& e) {
        device_.close();
        throw EMCIDeviceError(e.message().isEmpty() ? QStringLiteral("Unknown error code")
                                                    : e.message());
    }
    if (device_.hasVideo()) {
        displaySize_ = device_.videoSize();
        displayRect_ = QRect(QPoint(0, 0), displaySize_);
        device_.setOutputSize(renderSizeFor(displaySize_));
    }
}

void TMediaPlayer::Play() {
    requireOpen();
    if (autoRewind_) {
        const std::int32_t position = device_.position();
        // Only an exact match rewinds: at 60000 of 60000 ms playback restarts from 0, at 59999 it
        // carries on from there.
        if (position == device_.length())
            device_.seek(0);
    }
    device_.play();
}

void TMediaPlayer::Pause() {
    requireOpen();
    switch (device_.mode()) {
    case MediaDevice::Mode::Playing:
        device_.pause();
        break;
    case MediaDevice::Mode::Paused:
        // Pause is a toggle. When the device cannot resume, Play takes over, with its rewind at
        // the end; in modes other than playing and paused nothing happens.
        if (!device_.resume())
            Play();
        break;
    default:
        break;
    }
}

std::int32_t TMediaPlayer::Position() const {
    return device_.position();
}

void TMediaPlayer::setPosition(std::int32_t ms) {
    requireOpen();
    device_.seek(ms);
}

std::int32_t TMediaPlayer::Length() const {
    requireOpen();
    return device_.length();
}

void TMediaPlayer::setDisplayRect(QRect rect) {
    // Exclusive right and bottom, as the rectangle's owner counts them.
    const int width = rect.left() + rect.width();
    const int height = rect.top() + rect.height();
    // A rectangle at (10, 20) of 100 x 50 gives a size of 110 x 70, while one at (0, 0) keeps its
    // own width and height.
    const QSize size = width == 0 && height == 0 ? displaySize_ : QSize(width, height);
    displayRect_ = QRect(rect.topLeft(), size);
    if (device_.isOpen() && device_.hasVideo())
        device_.setOutputSize(renderSizeFor(size));
}

QSize TMediaPlayer::renderSizeFor(QSize size) const {
    return display_ ? display_->renderSizeFor(size) : size;
}
