/*
 * Turns two logs, of reloads and of paints, into counts and lengths of flashes within a stretch of
 * time. For a reload in that stretch it finds the first later paint of the picture, then the first
 * paint of the video after that. The binary search needs the paints to be logged in the order of
 * their times.
 */
#include "FlashRecorder.h"

#include <algorithm>

namespace {

double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

FlashRecorder::Result FlashRecorder::between(Clock::time_point from, Clock::time_point to,
                                             Clock::duration tail) const {
    using Layer = VideoPanel::Layer;
    Result result;
    const auto paintAfter = [this](Clock::time_point t) {
        return std::upper_bound(paints_.begin(), paints_.end(), t,
                                [](Clock::time_point at, const Paint& p) { return at < p.at; });
    };
    for (std::size_t i = 0; i < reloads_.size(); ++i) {
        const Clock::time_point reload = reloads_[i];
        if (reload < from || reload >= to)
            continue;
        // A period needs both of its reloads inside the range.
        if (i > 0 && reloads_[i - 1] >= from)
            result.periodMs.push_back(ms(reload - reloads_[i - 1]));
        ++result.due;
        // The flash must show before the next reload replaces it.
        const Clock::time_point limit = i + 1 < reloads_.size() ? reloads_[i + 1] : to + tail;
        auto start = std::find_if(paintAfter(reload), paints_.end(),
                                  [](const Paint& p) { return p.top == Layer::Picture; });
        // A picture painted at or after the limit belongs to the next reload, so this one is
        // missed.
        if (start == paints_.end() || start->at >= limit) {
            ++result.missed;
            continue;
        }
        ++result.shown;
        // A flash with no later video paint counts as shown but adds no length.
        const auto end = std::find_if(start, paints_.end(),
                                      [](const Paint& p) { return p.top == Layer::Video; });
        if (end != paints_.end())
            result.visibleMs.push_back(ms(end->at - start->at));
    }
    return result;
}
