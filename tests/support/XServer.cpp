/*
 * Reads windows, titles, focus and pixels by asking the X server, and presses keys and buttons by
 * running xdotool. The constructor connects and fetches the atoms that the later queries compare
 * with, so connected() has to hold before they are used. windows() goes from each mapped child of
 * the root down to its client, and window() climbs back up to measure the frame; the searches by
 * title and by id filter that list. A window can vanish between two queries, so replies are tested
 * for null and such a window is left out.
 */
#include "XServer.h"

#include "XDisplay.h"
#include "Xcb.h"

#include <QProcess>
#include <QTest>
#include <vector>

namespace {

// Runs one xdotool command to its end. A program that cannot start, takes longer than 10 seconds,
// crashes or exits with a code other than 0 gives false; its messages go to the test's own output.
bool runXdotool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit &&
           xdotool.exitCode() == 0;
}

} // namespace

XServer::XServer(const QByteArray& display) {
    const XDisplay server = connectToX(display.isEmpty() ? nullptr : display.constData());
    connection_ = server.connection;
    // Without a server the root and the atoms stay 0, and the destructor has nothing to
    // disconnect.
    if (!connection_)
        return;
    root_ = server.screen->root;
    screen_ = QSize(server.screen->width_in_pixels, server.screen->height_in_pixels);
    protocols_ = atom("WM_PROTOCOLS");
    deleteWindow_ = atom("WM_DELETE_WINDOW");
    netWmName_ = atom("_NET_WM_NAME");
    utf8String_ = atom("UTF8_STRING");
    wmState_ = atom("WM_STATE");
    netActiveWindow_ = atom("_NET_ACTIVE_WINDOW");
}

XServer::~XServer() {
    if (connection_)
        xcb_disconnect(connection_);
}

std::uint32_t XServer::atom(const char* name) const {
    return internAtom(connection_, name);
}

QString XServer::title(std::uint32_t id) const {
    // Qt writes the UTF-8 title; the Latin-1 one is the fallback of older clients.
    for (const auto& [property, type] :
         {std::pair{netWmName_, utf8String_},
          std::pair{std::uint32_t(XCB_ATOM_WM_NAME), std::uint32_t(XCB_ATOM_STRING)}}) {
        // The length is counted in units of 32 bits: 1024 of them read at most 4096 bytes of a
        // title.
        auto answer = reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, id, property, type, 0, 1024), nullptr));
        // The type is None when the window lacks the property, which sends the loop on to the
        // older name.
        if (!answer || answer->type == XCB_ATOM_NONE)
            continue;
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(answer.get()));
        const int length = xcb_get_property_value_length(answer.get());
        return type == utf8String_ ? QString::fromUtf8(bytes, length)
                                   : QString::fromLatin1(bytes, length);
    }
    return {};
}

// Climbs one parent at a time. For a client 30 in a holder 20 in a frame 10 below the root, 30 and
// 20 both give 10. When a query fails, the window reached so far is the answer.
std::uint32_t XServer::topLevelOf(std::uint32_t id) const {
    while (true) {
        auto tree =
            reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, id), nullptr));
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return id;
        id = tree->parent;
    }
}

std::uint32_t XServer::clientIn(std::uint32_t topLevel) const {
    // Breadth first: the client is a child or grandchild of the frames of the managers tested.
    QList<std::uint32_t> level{topLevel};
    // Depth 0 is the top-level window itself, so the search ends with its great-grandchildren.
    for (int depth = 0; depth < 4 && !level.isEmpty(); ++depth) {
        QList<std::uint32_t> next;
        for (const std::uint32_t id : level) {
            auto state = reply(xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, id, wmState_, wmState_, 0, 1),
                nullptr));
            // The reply carries the wanted type only where the property is set, so the value
            // itself need not be read.
            if (state && state->type == wmState_)
                return id;
            auto tree =
                reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, id), nullptr));
            if (!tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            next.append(QList<std::uint32_t>(
                children, children + xcb_query_tree_children_length(tree.get())));
        }
        level = next;
    }
    // Nothing carries the mark, as with a menu: the top-level window stands for itself.
    return topLevel;
}

std::optional<XServer::Window> XServer::window(std::uint32_t id) const {
    auto attributes = reply(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, id), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    // The place comes from the outermost window, while the id, the title and the popup flag come
    // from the client.
    const std::uint32_t outer = topLevelOf(id);
    auto geometry =
        reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, outer), nullptr));
    if (!geometry)
        return std::nullopt;
    // X gives the size without the border but the position with it, so both sides are added: 200
    // wide with a border of 1 makes 202.
    const int border = 2 * geometry->border_width;
    Window window;
    window.id = id;
    window.title = title(id);
    window.geometry =
        QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border);
    window.popup = attributes->override_redirect != 0;
    return window;
}

QList<XServer::Window> XServer::windows() const {
    QList<Window> found;
    auto tree =
        reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes = reply(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        // A window manager's frame stands for the client in it (fluxbox's frames bypass the
        // window manager themselves); a menu has none.
        const std::optional<Window> window = this->window(clientIn(children[i]));
        // Window managers keep windows of their own off the screen.
        if (window && window->geometry.intersects(QRect(QPoint(0, 0), screen_)))
            found.append(*window);
    }
    return found;
}

// Pop-ups are passed over. Of two windows with the same title the lower one is returned, as the
// list runs from bottom to top.
std::optional<XServer::Window> XServer::windowTitled(const QString& title) const {
    const QList<Window> all = windows();
    for (const Window& window : all) {
        if (!window.popup && window.title == title)
            return window;
    }
    return std::nullopt;
}

std::uint32_t XServer::pixel(QPoint point) const {
    return screenPixel(connection_, root_, point.x(), point.y());
}

std::optional<XServer::Window> XServer::windowOtherThan(std::uint32_t id) const {
    const QList<Window> all = windows();
    for (const Window& window : all) {
        if (!window.popup && window.id != id)
            return window;
    }
    return std::nullopt;
}

bool XServer::focusAndWait(std::uint32_t id, int timeoutMs) {
    focus(id);
    // Setting the focus brings no reply, so it is read back until it matches or the time is up.
    // The test's own events are handled meanwhile.
    return QTest::qWaitFor([&] { return focusedWindow() == id; }, timeoutMs);
}

void XServer::focus(std::uint32_t id) {
    // Should the focused window go away, the focus falls to its parent.
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    // Nothing here waits for a reply, so without the flush the request could stay in the
    // connection's buffer.
    xcb_flush(connection_);
}

std::uint32_t XServer::focusedWindow() const {
    auto answer =
        reply(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return answer ? answer->focus : 0;
}

void XServer::requestClose(std::uint32_t id) {
    // This asks and does not destroy: the program that owns the window decides what to do with the
    // message.
    sendClientMessage(connection_, id, XCB_EVENT_MASK_NO_EVENT, id, protocols_,
                      {deleteWindow_, XCB_CURRENT_TIME});
}

bool XServer::managed() const {
    return windowManagerRuns(connection_, root_);
}

std::uint32_t XServer::activeWindow() const {
    const std::vector<std::uint32_t> active =
        property32(connection_, root_, netActiveWindow_, XCB_ATOM_WINDOW, 1);
    return active.empty() ? 0 : active.front();
}

std::optional<QPoint> XServer::closeBox(std::uint32_t id) const {
    const std::uint32_t frame = topLevelOf(id);
    // The window sits directly below the root, so no frame holds it and there is no box to find.
    if (frame == id)
        return std::nullopt;
    auto client = reply(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, id, root_, 0, 0), nullptr));
    if (!client)
        return std::nullopt;
    // The frame's buttons are windows of their own: small ones above the client's top edge,
    // wider than the frame's edges and corners.
    std::optional<QRect> rightmost;
    // Walks the frame's whole tree except the client, looking at each window once.
    QList<std::uint32_t> pending{frame};
    while (!pending.isEmpty()) {
        const std::uint32_t window = pending.takeFirst();
        // Leaving out the client also leaves out its children, so a small control of the program
        // is not taken for a title bar button.
        if (window == id)
            continue;
        auto tree =
            reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            pending.append(QList<std::uint32_t>(
                children, children + xcb_query_tree_children_length(tree.get())));
        }
        auto attributes = reply(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        auto geometry = reply(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
        // Geometry is relative to the parent, so the position is translated to the root, where the
        // client's top edge is measured too.
        auto onRoot = reply(xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry || !onRoot)
            continue;
        const QRect place(onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height);
        // With the client's top at 30, a 20 by 20 window at y 5 ends at 24 and counts. A title bar
        // 800 wide is too wide, and an edge 4 wide too narrow.
        const bool button = place.width() >= 12 && place.width() <= 40 && place.height() >= 12 &&
                            place.height() <= 40 && place.bottom() < client->dst_y;
        if (button && (!rightmost || place.right() > rightmost->right()))
            rightmost = place;
    }
    if (!rightmost)
        return std::nullopt;
    return rightmost->center();
}

bool pressKeys(const QStringList& keys) {
    // A short gap lets a menu that a key opens take the keyboard before the next key.
    return runXdotool(QStringList{"key", "--delay", "50"} + keys);
}

bool typeText(const QString& text) {
    return runXdotool({"type", "--delay", "20", text});
}

bool clickAt(QPoint point) {
    // xdotool carries out the chained commands in order, so the pointer is at the point before the
    // button goes down.
    return runXdotool(
        {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}
