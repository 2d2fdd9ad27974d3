#pragma once

#include "MediaDevice.h"
#include "VideoDisplay.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>

// The media player component: opens FileName on its device, plays, pauses, seeks, and sends
// the video to its display, into the display rectangle. Its commands raise EMCIDeviceError; a
// command the device refuses is otherwise silent.
class TMediaPlayer : public QObject {
    Q_OBJECT
public:
    explicit TMediaPlayer(MediaDevice& device, QObject* parent = nullptr);

    QString FileName() const { return fileName_; }
    void setFileName(const QString& fileName) { fileName_ = fileName; }
    // Play at the end starts again from the beginning.
    bool AutoRewind() const { return autoRewind_; }
    void setAutoRewind(bool autoRewind) { autoRewind_ = autoRewind; }

    void Open();
    void Play();
    void Pause();
    std::int32_t Position() const;
    void setPosition(std::int32_t ms);
    std::int32_t Length() const;

    VideoDisplay* Display() const { return display_; }
    // The video goes to this display from now on; the one it leaves is cleared. A display
    // outlives the player or is unset before it goes.
    void setDisplay(VideoDisplay* display);
    // Right and bottom give the width and height (a client rectangle from (0,0) alike);
    // both 0 means the video's own size noted at open.
    void setDisplayRect(QRect rect);
    // Where the frame is shown in the display.
    QRect displayRect() const { return displayRect_; }

    bool isOpen() const { return device_.isOpen(); }
    MediaDevice& device() { return device_; }

private:
    void requireOpen() const;
    void present(bool newFrame);
    void clearDisplay();
    QSize renderSizeFor(QSize size) const;

    MediaDevice& device_;
    QString fileName_;
    bool autoRewind_ = true;
    VideoDisplay* display_ = nullptr;
    QRect displayRect_;
    QSize displaySize_;
};
