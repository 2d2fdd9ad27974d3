#pragma once

#include "VideoPanel.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// Notes every reload of the picture and everything the panel showed, with when, and turns them
// into flashes: a flash starts when the picture first shows on top after its reload and ends
// when the video shows again. What showed comes with the display server's refresh count where
// it tells one (the X server's Present), with its time only on Wayland, or as the program's
// paint times where the server tells nothing.
class FlashRecorder {
public:
    using Clock = std::chrono::steady_clock;
    using Layer = VideoPanel::Layer;

    // How long one showing lasted: in milliseconds, and in the server's refreshes where known.
    struct Stay {
        double ms = 0;
        std::optional<std::int64_t> refreshes;
    };
    struct Flash {
        Clock::time_point reload;
        bool shown = false;
        // Told already ended: the video came back on top within the span looked at.
        bool ended = false;
        Stay before; // the frame the picture followed
        Stay picture;
        Stay after; // the frame that covered it
    };
    struct Result {
        int due = 0;
        int shown = 0;
        int missed = 0;
        std::vector<Flash> flashes;
        std::vector<double> periodMs;
    };

    void onReload(Clock::time_point at) { reloads_.push_back(at); }
    // In the order they showed: a compositor may tell of one surface's later than another's.
    void onShown(Layer top, std::uint64_t msc, Clock::time_point at) {
        const auto later =
            std::upper_bound(shown_.begin(), shown_.end(), at,
                             [](Clock::time_point t, const Shown& s) { return t < s.at; });
        shown_.insert(later, {top, msc, at});
    }

    // The reloads in [from, to) and their flashes; a flash may end up to `tail` after `to`.
    Result between(Clock::time_point from, Clock::time_point to, Clock::duration tail) const;
    // The longest the picture stayed on top in [from, to), and how many times it showed.
    struct Exposure {
        int times = 0;
        double longestMs = 0;
    };
    Exposure exposure(Clock::time_point from, Clock::time_point to) const;
    // How long each video frame followed by another in [from, to) stayed: the video's own
    // rhythm on screen, the yardstick of the picture's.
    std::vector<Stay> frames(Clock::time_point from, Clock::time_point to) const;
    bool empty() const { return shown_.empty(); }

private:
    struct Shown {
        Layer top;
        std::uint64_t msc;
        Clock::time_point at;
    };
    static Stay stay(const Shown& from, const Shown& to);
    std::vector<Clock::time_point> reloads_;
    std::vector<Shown> shown_;
};
