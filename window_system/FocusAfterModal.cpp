#include "FocusAfterModal.h"

#include "Xcb.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <xcb/sync.h>

namespace {

// The main window: the window to give the keyboard back to when none had it as the modal call
// began (an error box right after a dialog, before Qt heard that the focus came back).
QWidget* mainWindow() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && window->windowType() == Qt::Window && !window->isModal())
            return window;
    }
    return nullptr;
}

// The X server's time now, on the timeline of its events' timestamps: the SYNC extension's
// SERVERTIME counter. A focus change stamped with it is never older than the last one.
xcb_timestamp_t serverTime(xcb_connection_t* x) {
    static xcb_sync_counter_t counter = XCB_NONE;
    if (counter == XCB_NONE) {
        if (!hasExtension(x, &xcb_sync_id))
            return XCB_CURRENT_TIME;
        std::free(xcb_sync_initialize_reply(
            x, xcb_sync_initialize(x, XCB_SYNC_MAJOR_VERSION, XCB_SYNC_MINOR_VERSION), nullptr));
        auto counters = reply(
            xcb_sync_list_system_counters_reply(x, xcb_sync_list_system_counters(x), nullptr));
        if (!counters)
            return XCB_CURRENT_TIME;
        for (auto it = xcb_sync_list_system_counters_counters_iterator(counters.get()); it.rem;
             xcb_sync_systemcounter_next(&it)) {
            // The name follows its length on the wire; libxcb's accessor looks two bytes
            // further, past the struct's padding.
            const char* wireName =
                reinterpret_cast<const char*>(&it.data->name_len) + sizeof(it.data->name_len);
            constexpr char name[] = "SERVERTIME";
            if (it.data->name_len == std::strlen(name) &&
                std::memcmp(wireName, name, std::strlen(name)) == 0)
                counter = it.data->counter;
        }
        if (counter == XCB_NONE)
            return XCB_CURRENT_TIME;
    }
    auto value =
        reply(xcb_sync_query_counter_reply(x, xcb_sync_query_counter(x, counter), nullptr));
    return value ? value->counter_value.lo : XCB_CURRENT_TIME;
}

} // namespace

FocusAfterModal::FocusAfterModal() {
    QWidget* active = QApplication::activeWindow();
    if (active && !active->isModal())
        window_ = active;
}

FocusAfterModal::~FocusAfterModal() {
    // An outer modal window keeps the keyboard.
    if (QApplication::activeModalWidget())
        return;
    QWidget* window = window_ ? window_.data() : mainWindow();
    if (!window || !window->isVisible())
        return;
    xcb_connection_t* x = qtXConnection();
    if (!x)
        return; // not on X: the compositor gives the keyboard back
    const auto id = xcb_window_t(window->winId());
    auto tree = reply(xcb_query_tree_reply(x, xcb_query_tree(x, id), nullptr));
    if (!tree || windowManagerRuns(x, tree->root))
        return;
    auto focus = reply(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    if (!focus)
        return;
    const bool qtKnows = QGuiApplication::focusWindow() == window->windowHandle();
    if (focus->focus == id && qtKnows)
        return;
    const xcb_timestamp_t now = serverTime(x);
    if (focus->focus == id)
        xcb_set_input_focus(x, XCB_INPUT_FOCUS_PARENT, XCB_NONE, now);
    xcb_set_input_focus(x, XCB_INPUT_FOCUS_PARENT, id, now);
    xcb_flush(x);
}
