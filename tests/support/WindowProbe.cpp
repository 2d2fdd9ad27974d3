/*
 * Measures how long a foreign X window takes to answer and to repaint. The constructor opens a
 * connection, looks up the atoms and starts a thread that keeps one ping in flight, timing it from
 * the send to the answer seen on the root window. The test's thread reads those times under
 * mutex_, while requests_ keeps the pings out of a cover-and-uncover measurement or a close
 * request. The destructor stops the thread before it closes the connection they share.
 */
#include "WindowProbe.h"

#include "XDisplay.h"
#include "Xcb.h"

#include <cstdlib>
#include <poll.h>
#include <xcb/xcb.h>

namespace {

// Waits until the server has carried out every request sent so far.
void sync(xcb_connection_t* connection) {
    // The server handles a connection's requests in order, so a reply to this one means that the
    // earlier ones are done. The reply itself is not used, only freed.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

WindowProbe::WindowProbe(std::uint32_t window, std::chrono::milliseconds between)
    : window_(window)
    , between_(between) {
    const XDisplay display = connectToX(nullptr);
    connection_ = display.connection;
    if (!connection_)
        return;
    root_ = display.screen->root;
    protocols_ = internAtom(connection_, "WM_PROTOCOLS");
    ping_ = internAtom(connection_, "_NET_WM_PING");
    deleteWindow_ = internAtom(connection_, "WM_DELETE_WINDOW");
    // A window answers a ping by sending it on to the root window for the structure's
    // listeners, as a window manager listens.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    // The root's events must be selected before the first ping goes out, or its answer could pass
    // unseen.
    sync(connection_);
    // Started last, because run() reads the connection and the atoms set above.
    thread_ = std::thread([this] { run(); });
}

WindowProbe::~WindowProbe() {
    // The thread looks at stop_ on each turn, and its poll lasts at most 2 ms, so the join is
    // short. The connection is closed only afterwards, as the thread uses it until it ends.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (connection_)
        xcb_disconnect(connection_);
}

std::chrono::milliseconds WindowProbe::longestUnanswered() const {
    const std::lock_guard lock(mutex_);
    // With a longest answer of 12 ms and a ping now out for 300 ms, the result is 300 ms: a window
    // that hangs is seen before it answers.
    Clock::duration longest = longest_;
    if (waiting_)
        longest = std::max(longest, Clock::now() - sentAt_);
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

void WindowProbe::restart() {
    const std::lock_guard lock(mutex_);
    longest_ = {};
    // A ping still out counts from now on, so the time it waited before the restart is left out.
    // answered_ is not reset.
    if (waiting_)
        sentAt_ = Clock::now();
}

void WindowProbe::sendPing(std::uint32_t stamp) {
    const std::lock_guard lock(requests_);
    sendClientMessage(connection_, window_, XCB_EVENT_MASK_NO_EVENT, window_, protocols_,
                      {ping_, stamp, window_});
}

void WindowProbe::run() {
    std::uint32_t stamp = 0;
    Clock::time_point nextPing = Clock::now();
    while (!stop_) {
        bool waiting = false;
        {
            const std::lock_guard lock(mutex_);
            waiting = waiting_;
        }
        if (!waiting && Clock::now() >= nextPing) {
            // The stamp tells this ping's answer from others. sendPing may wait for requests_
            // while timeToRepaint holds it, so sentAt_ is taken after it returns and that wait is
            // not charged to the window.
            sendPing(++stamp);
            const std::lock_guard lock(mutex_);
            sentAt_ = Clock::now();
            waiting_ = true;
        }
        // The timeout keeps stop_ and nextPing watched when nothing arrives. It also bounds the
        // delay of events that xcb has already queued while another call read a reply, since those
        // no longer make the descriptor readable.
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&descriptor, 1, 2);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // The top bit of response_type marks an event sent by a client, as a ping's answer is,
            // so it is masked off before the comparison.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->window == root_ &&
                message->type == protocols_ && message->data.data32[0] == ping_ &&
                message->data.data32[1] == stamp) {
                const std::lock_guard lock(mutex_);
                if (waiting_) {
                    longest_ = std::max(longest_, Clock::now() - sentAt_);
                    waiting_ = false;
                    ++answered_;
                    // The pause counts from the answer, not from the send: with 10 ms between, a
                    // ping answered after 40 ms is followed by the next one 50 ms after it was
                    // sent.
                    nextPing = Clock::now() + between_;
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection_))
            return;
    }
}

std::uint32_t WindowProbe::pixelAt(QPoint point) {
    // Takes no lock: timeToRepaint calls it with requests_ held, and a std::mutex cannot be locked
    // twice by one thread.
    return screenPixel(connection_, root_, point.x(), point.y());
}

std::chrono::milliseconds WindowProbe::timeToRepaint(QRect area, std::chrono::milliseconds giveUp) {
    const std::lock_guard lock(requests_);
    // A colour no test picture has.
    constexpr std::uint32_t kCover = 0x123456;
    const xcb_window_t cover = xcb_generate_id(connection_);
    // The values follow the order of the mask's bits: the background pixel, then
    // override-redirect, which keeps a window manager from framing or moving the cover.
    const std::uint32_t values[] = {kCover, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, cover, root_, std::int16_t(area.x()),
                      std::int16_t(area.y()), std::uint16_t(area.width()),
                      std::uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, cover);
    // The cover has to be on the screen before it is destroyed, and gone before the clock starts,
    // hence a round trip after each step.
    sync(connection_);
    xcb_destroy_window(connection_, cover);
    sync(connection_);
    const Clock::time_point uncovered = Clock::now();
    const QPoint middle = area.center();
    // One pixel in the middle stands for the whole area: the repaint counts as done as soon as
    // that pixel has another colour than the cover.
    while (pixelAt(middle) == kCover) {
        if (Clock::now() - uncovered >= giveUp)
            return giveUp;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - uncovered);
}

void WindowProbe::requestClose() {
    const std::lock_guard lock(requests_);
    sendClientMessage(connection_, window_, XCB_EVENT_MASK_NO_EVENT, window_, protocols_,
                      {deleteWindow_, XCB_CURRENT_TIME});
    // Returns only once the server has handled the message; the window's own reaction is not
    // waited for.
    sync(connection_);
}
