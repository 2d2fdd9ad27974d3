/*
 * Answers questions about two recorded timelines, the reloads and the layers shown, without
 * changing either. It relies on both being in time order: the search for what followed a reload
 * halves the list, and neighbouring entries are taken as what came just before and after. Windows
 * include their start and exclude their end.
 */
#include "FlashRecorder.h"

#include <algorithm>

namespace {

double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

FlashRecorder::Stay FlashRecorder::stay(const Shown& from, const Shown& to) {
    Stay s{ms(to.at - from.at), std::nullopt};
    // A count of 0 on either side leaves refreshes empty, with only the milliseconds to go by.
    // Converting before subtracting lets a count that went back come out negative instead of
    // wrapping.
    if (from.msc != 0 && to.msc != 0)
        s.refreshes = std::int64_t(to.msc) - std::int64_t(from.msc);
    return s;
}

FlashRecorder::Result FlashRecorder::between(Clock::time_point from, Clock::time_point to,
                                             Clock::duration tail) const {
    Result result;
    const auto shownAfter = [this](Clock::time_point t) {
        // Strictly later: an entry stamped at the very moment of the reload is not taken as its
        // result.
        return std::upper_bound(shown_.begin(), shown_.end(), t,
                                [](Clock::time_point at, const Shown& s) { return at < s.at; });
    };
    for (std::size_t i = 0; i < reloads_.size(); ++i) {
        const Clock::time_point reload = reloads_[i];
        if (reload < from || reload >= to)
            continue;
        // A period needs both its reloads inside the window, so three reloads there give two
        // periods.
        if (i > 0 && reloads_[i - 1] >= from)
            result.periodMs.push_back(ms(reload - reloads_[i - 1]));
        ++result.due;
        Flash flash;
        flash.reload = reload;
        // It must show before the next reload replaces it.
        const Clock::time_point limit = i + 1 < reloads_.size() ? reloads_[i + 1] : to + tail;
        const auto start = std::find_if(shownAfter(reload), shown_.end(),
                                        [](const Shown& s) { return s.top == Layer::Picture; });
        if (start == shown_.end() || start->at >= limit) {
            ++result.missed;
            // A missed flash is listed too, which keeps one entry for each reload due.
            result.flashes.push_back(flash);
            continue;
        }
        ++result.shown;
        flash.shown = true;

        if (start != shown_.begin())
            flash.before = stay(*(start - 1), *start);
        // Repaints of the picture in between do not end its stay; the first video entry does. If
        // none comes before the tail is over, ended stays unset.
        const auto end =
            std::find_if(start, shown_.end(), [](const Shown& s) { return s.top == Layer::Video; });
        if (end != shown_.end() && end->at < to + tail) {
            flash.ended = true;
            flash.picture = stay(*start, *end);
            if (end + 1 != shown_.end())
                flash.after = stay(*end, *(end + 1));
        }
        result.flashes.push_back(flash);
    }
    return result;
}

FlashRecorder::Exposure FlashRecorder::exposure(Clock::time_point from,
                                                Clock::time_point to) const {
    Exposure result;
    for (auto s = shown_.begin(); s != shown_.end(); ++s) {
        if (s->at < from || s->at >= to || s->top != Layer::Picture)
            continue;
        // Picture at 10 and 50 ms, then video at 90, is one showing of 80 ms. A showing that began
        // before the window is left out, even when painted again inside it.
        if (s != shown_.begin() && (s - 1)->top == Layer::Picture)
            continue; // the same showing, painted again
        ++result.times;
        const auto end =
            std::find_if(s, shown_.end(), [](const Shown& n) { return n.top != Layer::Picture; });
        // A showing still up at the window's end is measured only as far as that.
        const Clock::time_point until = end == shown_.end() ? to : std::min(end->at, to);
        result.longestMs = std::max(result.longestMs, ms(until - s->at));
    }
    return result;
}

std::vector<FlashRecorder::Stay> FlashRecorder::frames(Clock::time_point from,
                                                       Clock::time_point to) const {
    std::vector<Stay> stays;
    // Only neighbouring video entries make a stay: video at 0 and 40, a picture at 60, video at 80
    // and 120 give two stays of 40 ms. Writing the bound as i + 1 keeps an empty list from
    // wrapping.
    for (std::size_t i = 0; i + 1 < shown_.size(); ++i)
        if (shown_[i].top == Layer::Video && shown_[i + 1].top == Layer::Video &&
            shown_[i].at >= from && shown_[i + 1].at < to)
            stays.push_back(stay(shown_[i], shown_[i + 1]));
    return stays;
}
