#pragma once

#include "MediaDevice.h"

#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// A media device that does what it is told and writes down every command, in order, as text
// ("open /abs/path", "play", "seek 0", "setOutputSize 640x480", "position", ...).
class FakeMediaDevice : public MediaDevice {
    Q_OBJECT
public:
    using MediaDevice::MediaDevice;

    // The next opens fail with this text (an empty text is a failure without one).
    void failOpen(const QString& text) { openError_ = text; }
    void succeedOpen() { openError_.reset(); }
    // Opened files have this video size (empty: sound only).
    void setVideo(QSize size) { video_ = size; }
    void setPosition(std::int32_t ms) { position_ = ms; }
    void setLength(std::int32_t ms) { length_ = ms; }
    void setMode(Mode mode);
    // A refused command ("play", "pause", "resume", "seek") returns false and changes nothing.
    void refuse(const QString& command) { refused_.insert(command); }

    QStringList commands() const { return commands_; }
    void clearCommands() { commands_.clear(); }
    QSize outputSize() const { return outputSize_; }

    void open(const QString& absolutePath) override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool hasVideo() const override { return open_ && !video_.isEmpty(); }
    QSize videoSize() const override { return hasVideo() ? video_ : QSize(); }
    Mode mode() const override { return mode_; }
    bool play() override;
    bool pause() override;
    bool resume() override;
    std::int32_t position() const override;
    std::int32_t length() const override;
    bool seek(std::int32_t ms) override;
    void setOutputSize(QSize size) override;
    const QImage& frame() const override { return frame_; }

private:
    bool accept(const QString& command);

    mutable QStringList commands_;
    std::optional<QString> openError_;
    QSet<QString> refused_;
    QSize video_;
    QSize outputSize_;
    bool open_ = false;
    Mode mode_ = Mode::NotReady;
    std::int32_t position_ = 0;
    std::int32_t length_ = 0;
    QImage frame_;
};
