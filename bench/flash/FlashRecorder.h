#pragma once

#include "VideoPanel.h"

#include <chrono>
#include <vector>

// Notes every reload of the picture and every paint of the panel, and turns them into flashes:
// a flash starts at the first paint with the picture on top after its reload and ends at the
// next paint with the video on top.
class FlashRecorder {
public:
    using Clock = std::chrono::steady_clock;

    struct Result {
        int due = 0;
        int shown = 0;
        int missed = 0;
        std::vector<double> visibleMs;
        std::vector<double> periodMs;
    };

    void onReload(Clock::time_point at) { reloads_.push_back(at); }
    void onPaint(VideoPanel::Layer top, Clock::time_point at) { paints_.push_back({top, at}); }

    // The reloads in [from, to) and their flashes; a flash may end up to `tail` after `to`.
    Result between(Clock::time_point from, Clock::time_point to, Clock::duration tail) const;

private:
    struct Paint {
        VideoPanel::Layer top;
        Clock::time_point at;
    };
    std::vector<Clock::time_point> reloads_;
    std::vector<Paint> paints_;
};
