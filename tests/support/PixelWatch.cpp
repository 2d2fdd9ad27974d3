/*
 * Samples one screen pixel from a thread and stores when its colour changed, and on request when
 * the display refreshed. The constructor sets up the connection and starts the thread; the getters
 * copy the lists under the mutex, so they can be called while it runs. Refresh events are
 * collected between two reads of the pixel, on the same thread.
 */
#include "PixelWatch.h"

#include "XDisplay.h"

#include <QtGlobal>
#include <cstdlib>
#include <xcb/present.h>
#include <xcb/xcb.h>

PixelWatch::PixelWatch(QPoint point, Refreshes refreshes, Clock::duration between)
    : point_(point)
    , between_(between) {
    // Under a Wayland compositor (Xwayland) the root window holds no picture of the screen:
    // the compositor shows the windows, and the root reads back black.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    const XDisplay display = connectToX(nullptr);
    if (!display.connection)
        return;
    if (refreshes == Refreshes::Asked) {
        const xcb_query_extension_reply_t* present =
            xcb_get_extension_data(display.connection, &xcb_present_id);
        if (!present || !present->present) {
            xcb_disconnect(display.connection);
            return;
        }
        presentOpcode_ = present->major_opcode;
    }
    // Set only once nothing more can fail, so connected() stays false after each early return.
    connection_ = display.connection;
    root_ = display.screen->root;
    if (presentOpcode_ != 0) {
        // Events are selected before the first request, so that its answer is not lost.
        xcb_present_select_input(connection_, xcb_generate_id(connection_), root_,
                                 XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
        askForNextRefresh(0);
    }
    // Started last, because run() reads the connection, root and opcode without a lock.
    thread_ = std::thread([this] { run(); });
}

PixelWatch::~PixelWatch() {
    // The thread uses the connection, so it is stopped and joined before the disconnect.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (connection_)
        xcb_disconnect(connection_);
}

QList<PixelWatch::Change> PixelWatch::changes() const {
    const std::lock_guard lock(mutex_);
    return changes_;
}

std::vector<PixelWatch::Span> PixelWatch::spans(std::uint32_t colour) const {
    std::vector<Span> spans;
    bool in = false;
    // With red seen at 0 ms, blue at 5 and red at 9, red has the spans 0 to 5 and 9 to max().
    for (const Change& change : changes()) {
        const bool is = change.colour == (colour & 0xffffff);
        if (is && !in)
            spans.push_back({change.at, Clock::time_point::max()});
        else if (!is && in)
            spans.back().to = change.at;
        in = is;
    }
    return spans;
}

std::vector<PixelWatch::Refresh> PixelWatch::refreshes() const {
    const std::lock_guard lock(mutex_);
    return refreshes_;
}

// Told at the refresh after `msc` (with 0, at the next one).
void PixelWatch::askForNextRefresh(std::uint64_t msc) {
    // After refresh 100 the target is 101 with no divisor; with 0, a divisor of 1 lets any next
    // refresh match.
    xcb_present_notify_msc(connection_, root_, 0, msc ? msc + 1 : 0, msc ? 0 : 1, 0);
    xcb_flush(connection_);
}

void PixelWatch::takeRefreshes() {
    // Empties the queue without waiting; each event is ours to free.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const auto* done = reinterpret_cast<const xcb_present_complete_notify_event_t*>(event);
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC && done->extension == presentOpcode_ &&
            done->event_type == XCB_PRESENT_EVENT_COMPLETE_NOTIFY &&
            done->kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC) {
            {
                const std::lock_guard lock(mutex_);
                // UST is CLOCK_MONOTONIC, the steady clock's on Linux.
                refreshes_.push_back(
                    {done->msc, Clock::time_point(std::chrono::microseconds(done->ust))});
            }
            // One request brings one event, so the chain goes on only by asking again.
            askForNextRefresh(done->msc);
        }
        std::free(event);
    }
}

void PixelWatch::run() {
    while (!stop_ && !xcb_connection_has_error(connection_)) {
        const std::uint32_t colour =
            screenPixel(connection_, root_, point_.x(), point_.y()) & 0xffffff;
        // Taken after the read returns, so a change is dated up to about one read and one pause
        // late.
        const Clock::time_point at = Clock::now();
        if (presentOpcode_ != 0)
            takeRefreshes();
        {
            const std::lock_guard lock(mutex_);
            // Equal readings add nothing: each entry differs from the one before it.
            if (changes_.isEmpty() || changes_.last().colour != colour)
                changes_.append({colour, at});
        }
        std::this_thread::sleep_for(between_);
    }
}
