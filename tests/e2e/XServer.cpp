/*
 * Looks at and steers the windows of an X display from outside the programs that own them. One xcb
 * connection, opened in the constructor, serves the queries, which each wait for the server's
 * reply, and the focus and close requests, which are only sent. Windows are read afresh on each
 * call and can vanish between two requests, so a missing reply is an ordinary outcome. Keys and
 * text do not use this connection: they go through the xdotool program, which takes its display
 * from the environment.
 */
#include "XServer.h"

#include <QProcess>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

// xcb replies are malloc'ed.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
// Takes ownership of a reply, null included: xcb gives null when a request failed, and free is
// then not called. Callers test the result before they read it.
template <class T> Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

// Blocks until xdotool ends. A program that cannot be started, runs longer than 10 s, crashes or
// exits with an error gives false; its own messages appear in the test's output.
bool runXdotool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit &&
           xdotool.exitCode() == 0;
}

} // namespace

// An empty name leaves the choice to $DISPLAY. On failure connection_ stays null and the root and
// the atoms are not set; the other methods do not check for that, so they need a connection that
// was made.
XServer::XServer(const QByteArray& display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        // xcb_connect returns an object even when it fails, and that has to be released too.
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the screen that the display name asks for: ":0.1" gives number 1, hence one step.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;
    screen_ = QSize(screens.data->width_in_pixels, screens.data->height_in_pixels);
    protocols_ = atom("WM_PROTOCOLS");
    deleteWindow_ = atom("WM_DELETE_WINDOW");
    netWmName_ = atom("_NET_WM_NAME");
    utf8String_ = atom("UTF8_STRING");
}

XServer::~XServer() {
    if (connection_)
        xcb_disconnect(connection_);
}

// The 0 lets the server create an atom that does not exist yet, so XCB_ATOM_NONE comes back only
// when the request failed.
std::uint32_t XServer::atom(const char* name) const {
    auto answer = reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name),
        nullptr));
    return answer ? answer->atom : std::uint32_t(XCB_ATOM_NONE);
}

QString XServer::title(std::uint32_t id) const {
    // Qt writes the UTF-8 title; the Latin-1 one is the fallback of older clients.
    for (const auto& [property, type] :
         {std::pair{netWmName_, utf8String_},
          std::pair{std::uint32_t(XCB_ATOM_WM_NAME), std::uint32_t(XCB_ATOM_STRING)}}) {
        // The length counts units of four bytes, so at most 4096 bytes of a title are read.
        auto answer = reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, id, property, type, 0, 1024), nullptr));
        if (!answer || answer->type == XCB_ATOM_NONE)
            continue;
        // The bytes lie inside the reply and have no terminating zero, so the length must go along
        // and the text be copied before the reply is freed.
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(answer.get()));
        const int length = xcb_get_property_value_length(answer.get());
        return type == utf8String_ ? QString::fromUtf8(bytes, length)
                                   : QString::fromLatin1(bytes, length);
    }
    return {};
}

// Gives nothing for a window that is not viewable, or that was destroyed before the last reply
// came.
std::optional<XServer::Window> XServer::window(std::uint32_t id) const {
    auto attributes = reply(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, id), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    auto geometry =
        reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, id), nullptr));
    // The window's own geometry is relative to its parent, so its corner 0,0 is translated to the
    // root to get a place on the screen.
    auto onRoot = reply(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, id, root_, 0, 0), nullptr));
    if (!geometry || !onRoot)
        return std::nullopt;
    Window window;
    window.id = id;
    window.title = title(id);
    window.geometry = QRect(onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height);
    // Set on windows that bypass the window manager, such as menus and tooltips.
    window.popup = attributes->override_redirect != 0;
    return window;
}

// Only direct children of the root, from the bottom of the stack to the top. A window that a
// window manager has put inside a frame is not among them.
QList<XServer::Window> XServer::windows() const {
    QList<Window> found;
    auto tree =
        reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // The new variable hides the method of the same name already in its own initialiser, hence
        // this->.
        if (const std::optional<Window> window = this->window(children[i]))
            found.append(*window);
    }
    return found;
}

std::optional<XServer::Window> XServer::windowTitled(const QString& title) const {
    const QList<Window> all = windows();
    for (const Window& window : all) {
        if (!window.popup && window.title == title)
            return window;
    }
    return std::nullopt;
}

// No reply is awaited, so without the flush the request could stay in xcb's buffer. The server
// refuses a window that is not viewable, and that goes unreported here.
void XServer::focus(std::uint32_t id) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

std::uint32_t XServer::focusedWindow() const {
    auto answer =
        reply(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return answer ? answer->focus : 0;
}

// Asks as a window manager's close button does: the program decides what follows, so the window
// may still be there afterwards.
void XServer::requestClose(std::uint32_t id) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = protocols_;
    event.data.data32[0] = deleteWindow_;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(connection_, 0, id, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

bool pressKeys(const QStringList& keys) {
    // A short gap lets a menu that a key opens take the keyboard before the next key.
    return runXdotool(QStringList{"key", "--delay", "50"} + keys);
}

// The pauses count towards the 10 s limit: 500 characters at 20 ms each would use it up.
bool typeText(const QString& text) {
    return runXdotool({"type", "--delay", "20", text});
}
