#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

// The X server of $DISPLAY as a window manager sees it: the top-level windows on the screen,
// their titles and places, the input focus, and the close request that a frame's close box or
// Alt+F4 sends. No window manager runs on the test server, so a window's frame is the window.
class XServer {
public:
    struct Window {
        std::uint32_t id = 0;
        QString title;
        QRect geometry;
        // Menus and other pop-ups bypass the window manager; they have no frame.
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

    // Gives the keyboard focus to the window, as clicking into it would.
    void focus(std::uint32_t id);
    std::uint32_t focusedWindow() const;
    // WM_DELETE_WINDOW, what a window manager sends for the close box or Alt+F4.
    void requestClose(std::uint32_t id);

private:
    std::uint32_t atom(const char* name) const;
    QString title(std::uint32_t id) const;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    QSize screen_;
    std::uint32_t protocols_ = 0;
    std::uint32_t deleteWindow_ = 0;
    std::uint32_t netWmName_ = 0;
    std::uint32_t utf8String_ = 0;
};

// Keys pressed through the XTEST extension, as on a keyboard, to the window with the focus:
// "alt+f", "Tab", "Escape"; or a text typed character by character.
bool pressKeys(const QStringList& keys);
bool typeText(const QString& text);
