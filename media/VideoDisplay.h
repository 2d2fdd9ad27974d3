#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

// Where a player shows its video: each rendered frame in its rectangle, and whether the
// video runs (a picture laid over a running video may wait for its next frame).
class VideoDisplay {
public:
    // newFrame is false when the same video frame was only rendered again (a new size).
    virtual void presentVideoFrame(const QImage& frame, const QRect& rect, bool newFrame) = 0;
    virtual void clearVideo() = 0;
    virtual void setVideoRunning(bool running) = 0;
    // The pixels a frame shown at this size needs to be sharp: the display's own device
    // pixels, and never more than its screens can show.
    virtual QSize renderSizeFor(QSize size) const = 0;

protected:
    ~VideoDisplay() = default;
};
