#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <cstdint>

class GlVideoOutput;

// A media device: one opened file that decodes, plays, pauses, seeks and renders its video
// frames into an image on the UI thread. Time is in whole milliseconds; at the end of a file
// the position equals the length. Only open reports a failure; the other commands return
// false when the device refuses them. The commands that wait (open, seek) keep the window
// answering meanwhile and run no other handler (MediaHost.h).
class MediaDevice : public QObject {
    Q_OBJECT
public:
    enum class Mode { NotReady, Stopped, Playing, Paused };

    using QObject::QObject;
    ~MediaDevice() override = default;

    // Closes whatever was open, opens the file and waits until its first frame is ready.
    // Throws EMCIDeviceError with a readable text when it cannot be opened.
    virtual void open(const QString& absolutePath) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool hasVideo() const = 0;
    // The video's own display size as noted at open; empty without video.
    virtual QSize videoSize() const = 0;

    virtual Mode mode() const = 0;
    virtual bool play() = 0;   // from the current position, returns at once
    virtual bool pause() = 0;  // waits until paused
    virtual bool resume() = 0; // returns at once
    virtual std::int32_t position() const = 0;
    virtual std::int32_t length() const = 0;
    virtual bool seek(std::int32_t ms) = 0; // waits; the video then stands still there

    // Frames are rendered at this size (the display rectangle), stretched.
    virtual void setOutputSize(QSize size) = 0;
    // The last rendered frame; null without video, and on the OpenGL path, where the GL
    // output draws the frames itself.
    virtual const QImage& frame() const = 0;
    // A device that can draw through OpenGL draws into this output from its next open on;
    // null for the software path. The output outlives the device or is unset before it goes.
    virtual void setGlOutput(GlVideoOutput*) {}

signals:
    // frame() holds new content; newFrame is false when the same video frame was only
    // rendered again (a new output size), true for the next frame of the video.
    void frameRendered(bool newFrame);
    void modeChanged();
};
