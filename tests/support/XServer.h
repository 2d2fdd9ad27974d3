#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

// The X server of $DISPLAY as a user sees it: the top-level windows on the screen, their titles
// and places, the input focus, and the close request that a frame's close box or Alt+F4 sends.
// Where a window manager runs, a window is the client it frames, in the place of its frame;
// without one, a window's frame is the window.
class XServer {
public:
    struct Window {
        std::uint32_t id = 0;
        QString title;
        // The outer rectangle: the frame's, borders included, where a window manager frames it.
        QRect geometry;
        // Menus and other pop-ups bypass the window manager; they have no frame. (Those of a
        // window manager's own that are on the screen, fluxbox's toolbar, count as well.)
        bool popup = false;
    };

    // The server of $DISPLAY, or of the display named.
    explicit XServer(const QByteArray& display = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool connected() const { return connection_ != nullptr; }
    QSize screenSize() const { return screen_; }

    // The mapped top-level windows, bottom to top.
    QList<Window> windows() const;
    std::optional<Window> window(std::uint32_t id) const;
    std::optional<Window> windowTitled(const QString& title) const;

    // A mapped window framed (not a menu) other than the one given: a dialog or box over it.
    std::optional<Window> windowOtherThan(std::uint32_t id) const;

    // Gives the keyboard focus to the window, as clicking into it would.
    void focus(std::uint32_t id);
    // The same, and whether the window has the focus within the time.
    bool focusAndWait(std::uint32_t id, int timeoutMs);
    std::uint32_t focusedWindow() const;
    // WM_DELETE_WINDOW, what a window manager sends for the close box or Alt+F4.
    void requestClose(std::uint32_t id);

    // The colour (0xRRGGBB) the screen shows at the point.
    std::uint32_t pixel(QPoint point) const;

    // A window manager manages the screen (it redirects the root window's children).
    bool managed() const;
    // The window the window manager shows as active (_NET_ACTIVE_WINDOW); 0 without one.
    std::uint32_t activeWindow() const;
    // The middle of the close box of the window's frame: the rightmost button in the frame's
    // title bar, where the window managers tested put it.
    std::optional<QPoint> closeBox(std::uint32_t id) const;

private:
    std::uint32_t atom(const char* name) const;
    QString title(std::uint32_t id) const;
    // The client window in a top-level window: the one the window manager marked as managed
    // (WM_STATE), or the window itself.
    std::uint32_t clientIn(std::uint32_t topLevel) const;
    // The window's ancestor below the root: its frame, or the window itself.
    std::uint32_t topLevelOf(std::uint32_t id) const;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    QSize screen_;
    std::uint32_t protocols_ = 0;
    std::uint32_t deleteWindow_ = 0;
    std::uint32_t netWmName_ = 0;
    std::uint32_t utf8String_ = 0;
    std::uint32_t wmState_ = 0;
    std::uint32_t netActiveWindow_ = 0;
};

// Keys pressed through the XTEST extension, as on a keyboard, to the window with the focus:
// "alt+f", "Tab", "Escape"; or a text typed character by character.
bool pressKeys(const QStringList& keys);
bool typeText(const QString& text);
// A click of the first mouse button at a point of the screen, as a user's.
bool clickAt(QPoint point);
