/*
 * Finds a window's frame over a short-lived X connection of its own. The lookup checks that a
 * window manager offers the request, selects property events on the window, sends the request and
 * reads the extents, waiting only if they come out as zero. Events are selected before asking, so
 * an answer landing between the read and the wait is still queued. A step that fails yields empty
 * margins, which look the same as having no frame.
 */
#include "WindowFrame.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Window managers answer at once; one that does not is not waited for longer than this.
constexpr std::chrono::milliseconds kAnswerTimeout(500);

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
// xcb leaves its replies and events to the caller to free with free(); a null one gives an empty
// pointer, which frees nothing.
template <class T> Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

// A connection of our own, so that its events are ours to wait for and Qt's stay Qt's.
class Connection {
public:
    // xcb_connect returns an object even on failure, so the destructor disconnects without a
    // check, and ok() has to be asked before use.
    Connection()
        : c_(xcb_connect(nullptr, nullptr)) {}
    ~Connection() { xcb_disconnect(c_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* get() const { return c_; }
    bool ok() const { return xcb_connection_has_error(c_) == 0; }

    // The 0 lets the server create a missing atom, so XCB_ATOM_NONE comes back only when the
    // request itself fails.
    xcb_atom_t atom(const char* name) const {
        auto answer = reply(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
        return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The 32-bit values of a property, empty when it is not set.
    std::vector<std::uint32_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                        std::uint32_t length) const {
        auto answer = reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, name, type, 0, length), nullptr));
        if (!answer || answer->format != 32)
            return {};
        const auto* values =
            static_cast<const std::uint32_t*>(xcb_get_property_value(answer.get()));
        // The length is in bytes, though the request counted 32-bit units: four extents are 16
        // bytes, and 16 / 4 gives 4 values. They are copied because the reply is freed on return.
        return std::vector<std::uint32_t>(values,
                                          values + xcb_get_property_value_length(answer.get()) / 4);
    }

private:
    xcb_connection_t* c_;
};

bool windowManagerAnswers(const Connection& x, xcb_window_t root, xcb_atom_t request) {
    if (x.property(root, x.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1).empty())
        return false;
    // At most 1024 atoms are read; a request listed beyond them counts as not supported.
    const std::vector<std::uint32_t> supported =
        x.property(root, x.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 1024);
    return std::find(supported.begin(), supported.end(), request) != supported.end();
}

// QMargins takes left, top, right, bottom, so extents 1, 2, 30, 4 become QMargins(1, 30, 2, 4).
QMargins asMargins(const std::vector<std::uint32_t>& extents) {
    if (extents.size() != 4)
        return {};
    // left, right, top, bottom
    return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
}

// The deadline is fixed once, so unrelated events cannot prolong the wait: after 120 ms of them,
// poll gets the remaining 380.
bool waitForPropertyChange(const Connection& x, xcb_window_t window, xcb_atom_t name) {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    pollfd watch{xcb_get_file_descriptor(x.get()), POLLIN, 0};
    while (true) {
        // The queue is emptied before poll, since xcb may already have read the event off the
        // socket, where poll would no longer see it.
        while (const Reply<xcb_generic_event_t> event = reply(xcb_poll_for_event(x.get()))) {
            // The top bit only marks an event sent by another client, so it is masked off.
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (change->window == window && change->atom == name)
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&watch, 1, int(left.count())) <= 0)
            return false;
    }
}

} // namespace

QMargins frameMarginsBeforeMapping(QWidget* window) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* qt = x11 ? x11->connection() : nullptr;
    if (!qt)
        return {};
    const auto id = xcb_window_t(window->winId());
    // A round trip on Qt's connection: the server has created the window before we look at it.
    std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));

    const Connection x;
    if (!x.ok())
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
    const xcb_atom_t request = x.atom("_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = x.atom("_NET_FRAME_EXTENTS");
    if (!windowManagerAnswers(x, root, request))
        return {};

    // Event masks are kept per client, so this leaves Qt's own selection on the window alone.
    const std::uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x.get(), id, XCB_CW_EVENT_MASK, &propertyChanges);
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = id;
    ask.type = request;
    xcb_send_event(x.get(), 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ask));
    xcb_flush(x.get());
    // Set already (the window was asked about before) or set now in answer.
    QMargins frame = asMargins(x.property(id, extents, XCB_ATOM_CARDINAL, 4));
    if (frame.isNull() && waitForPropertyChange(x, id, extents))
        frame = asMargins(x.property(id, extents, XCB_ATOM_CARDINAL, 4));
    return frame;
}
