#include "WindowFrame.h"

#include "Xcb.h"

#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Window managers that answer before mapping do so within milliseconds (openbox and xfwm4: 7 ms
// at most in 20 tries each, 15 ms with every core busy); one that answers only once the window
// is mapped (fluxbox) costs a correction then, and no longer a wait.
constexpr std::chrono::milliseconds kAnswerTimeout(50);
// How often the property is looked at meanwhile: Qt's thread reads the connection's events.
constexpr std::chrono::microseconds kLookAgainAfter(500);

// The atom of the frame's extents on Qt's connection, looked up once.
xcb_atom_t frameExtentsAtom(xcb_connection_t* x) {
    static const xcb_atom_t extents = internAtom(x, "_NET_FRAME_EXTENTS");
    return extents;
}

bool windowManagerAnswers(xcb_connection_t* x, xcb_window_t root, xcb_atom_t request) {
    if (property32(x, root, internAtom(x, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1).empty())
        return false;
    const std::vector<std::uint32_t> supported =
        property32(x, root, internAtom(x, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 1024);
    return std::find(supported.begin(), supported.end(), request) != supported.end();
}

// left, right, top, bottom
std::optional<QMargins> extentsOf(xcb_connection_t* x, xcb_window_t window) {
    const std::vector<std::uint32_t> extents =
        property32(x, window, frameExtentsAtom(x), XCB_ATOM_CARDINAL, 4);
    if (extents.size() != 4)
        return std::nullopt;
    return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
}

} // namespace

QMargins frameMarginsBeforeMapping(QWidget* window) {
    xcb_connection_t* x = qtXConnection();
    if (!x)
        return {};
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const xcb_atom_t request = internAtom(x, "_NET_REQUEST_FRAME_EXTENTS");
    if (!windowManagerAnswers(x, root, request))
        return {};
    // Set already: the window was framed before.
    if (const std::optional<QMargins> frame = extentsOf(x, id))
        return *frame;

    sendClientMessage(x, root,
                      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, id,
                      request);
    // The answer's event goes to Qt's reader thread: the property itself is looked at.
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    while (true) {
        if (const std::optional<QMargins> frame = extentsOf(x, id))
            return *frame;
        if (std::chrono::steady_clock::now() >= deadline)
            return {};
        std::this_thread::sleep_for(kLookAgainAfter);
    }
}

std::optional<QMargins> frameMarginsNow(QWidget* window) {
    if (xcb_connection_t* x = qtXConnection()) {
        if (const std::optional<QMargins> frame = extentsOf(x, xcb_window_t(window->winId())))
            return frame;
    }
    const QWindow* handle = window->windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    if (frame.isNull())
        return std::nullopt;
    return frame;
}

bool tellsOfANewFrame(const QByteArray& eventType, const void* message) {
    const auto* change =
        xcbEvent<xcb_property_notify_event_t>(eventType, message, XCB_PROPERTY_NOTIFY);
    if (!change)
        return false;
    xcb_connection_t* x = qtXConnection();
    return x && change->atom == frameExtentsAtom(x);
}
