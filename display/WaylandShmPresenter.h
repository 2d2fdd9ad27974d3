#pragma once

#include <QImage>
#include <QMetaObject>
#include <QPoint>
#include <QSize>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;
struct wp_viewport;
struct wp_viewporter;

// Hands frames drawn in shared memory straight to the Wayland compositor, as ShmPresenter hands
// them to an X server: each buffer's memfd becomes a wl_shm buffer the compositor reads where
// it was drawn, shown on a surface of the program's own laid over the widget, a subsurface of
// its window's. Qt's own path copies every frame into its backing store and, while the
// compositor still holds the last buffer, the whole window once more.
//
// Everything goes on Qt's connection but on an event queue of its own, dispatched here without
// blocking: Qt's event thread reads the socket, and the compositor's answers (its globals, the
// buffers it let go) are taken at the next call. Nothing here waits for the compositor.
//
// What Qt paints in the widget ends up beneath this surface: once it shows, whatever the
// widget shows (its face, a picture) is drawn into a canvas of the same kind and put too. A
// frame the compositor holds is held here until it lets it go, so that it is not drawn into
// again meanwhile.
//
// Only on Qt's wayland platform with wl_shm, subsurfaces and the viewporter; elsewhere none, and
// the widget paints through Qt.
class WaylandShmPresenter {
public:
    static std::unique_ptr<WaylandShmPresenter> create(QWidget* widget);
    ~WaylandShmPresenter();
    WaylandShmPresenter(const WaylandShmPresenter&) = delete;
    WaylandShmPresenter& operator=(const WaylandShmPresenter&) = delete;

    // How a put reaches the screen: at once, or with the window's next commit, as Qt's own
    // paint of a resized window, so that the two show together.
    enum class Commit { Now, WithWindow };
    // Shows the frame over the whole widget, its pixels stretched over the widget's area if
    // need be. False when it cannot now (not in shared memory, the compositor's globals not in
    // yet, no surface for the window, too many frames still with the compositor): the widget
    // then paints through Qt, and hide() gives the place to that paint.
    bool put(const QImage& frame, Commit commit = Commit::Now);
    // A buffer of this size in shared memory that the compositor does not hold, to draw a whole
    // widget into and put; null when every one is with the compositor.
    QImage* canvas(QSize size, qreal ratio);
    // Runs just before each put's commit, with the surface it commits: a caller may ask there
    // about that commit (presentation feedback).
    void onCommit(std::function<void(wl_surface*)> beforeCommit) {
        beforeCommit_ = std::move(beforeCommit);
    }
    // Takes the surface off the screen, so that what Qt paints beneath shows.
    void hide();
    bool showing() const { return mapped_; }

private:
    explicit WaylandShmPresenter(QWidget* widget, wl_display* display);
    struct Buffer;
    bool ready();
    bool surfaceFor(wl_surface* window);
    Buffer* bufferFor(const QImage& frame);
    void destroyGoneBuffers();
    void dropFreeCanvases();
    void place(QSize buffer);
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void globalRemoved(void* data, wl_registry* registry, std::uint32_t name);
    static void released(void* data, wl_buffer* buffer);

    QWidget* widget_;
    wl_display* display_;
    wl_event_queue* queue_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_subcompositor* subcompositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;

    // The window's surface the subsurface hangs from, and the program's own.
    wl_surface* parent_ = nullptr;
    wl_surface* surface_ = nullptr;
    wl_subsurface* subsurface_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    std::function<void(wl_surface*)> beforeCommit_;
    bool mapped_ = false;
    bool anyHeld_ = false;
    bool canvasOnTop_ = false;
    QMetaObject::Connection awake_;
    bool synchronised_ = false;
    QPoint position_{-1, -1};
    // The viewport's destination, (-1, -1) for none; the opaque region's size.
    QSize destination_{0, 0};
    QSize opaque_;
    int bufferScale_ = 1;

    struct Buffer {
        WaylandShmPresenter* owner;
        std::uint64_t block;
        wl_buffer* buffer;
        QSize size;
        // With the compositor: attached, not yet let go.
        bool held = false;
        // Its image while held, so the memory is not drawn into again.
        QImage frame;
    };
    std::vector<std::unique_ptr<Buffer>> buffers_;
    // The compositor keeps the buffer on screen until the next is attached, and lets it go
    // once it has drawn that one: three at most are held, as the X path's puts.
    static constexpr std::size_t kMostHeld = 3;
    // Canvases for what Qt would paint, in turn.
    std::array<QImage, 3> canvases_;
};
