#include "WaylandShmPresenter.h"

#include "MpvRenderer.h"
#include "SharedFrameMemory.h"
#include "Wayland.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cstring>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <unistd.h>
#include <wayland-client.h>

#include "viewporter-client-protocol.h"

std::unique_ptr<WaylandShmPresenter> WaylandShmPresenter::create(QWidget* widget) {
    wl_display* display = qtWaylandDisplay();
    if (!display)
        return nullptr;
    return std::unique_ptr<WaylandShmPresenter>(new WaylandShmPresenter(widget, display));
}

WaylandShmPresenter::WaylandShmPresenter(QWidget* widget, wl_display* display)
    : widget_(widget)
    , display_(display)
    , queue_(wl_display_create_queue(display)) {
    // The registry and all made from it answer on this queue, not on Qt's.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
    registry_ = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    static const wl_registry_listener listener = {&WaylandShmPresenter::global,
                                                  &WaylandShmPresenter::globalRemoved};
    wl_registry_add_listener(registry_, &listener, this);
    wl_display_flush(display_);
    // Qt's event thread reads what the compositor sends and wakes the UI thread for its own
    // queue; this queue's answers are taken at the same wake, so that a buffer let go goes back
    // to the renderer before it draws the next frame (else it makes a new one).
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        awake_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            if (anyHeld_)
                wl_display_dispatch_queue_pending(display_, queue_);
        });
}

WaylandShmPresenter::~WaylandShmPresenter() {
    QObject::disconnect(awake_);
    for (const std::unique_ptr<Buffer>& buffer : buffers_)
        wl_buffer_destroy(buffer->buffer);
    if (viewport_)
        wp_viewport_destroy(viewport_);
    if (subsurface_)
        wl_subsurface_destroy(subsurface_);
    if (surface_)
        wl_surface_destroy(surface_);
    if (viewporter_)
        wp_viewporter_destroy(viewporter_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (subcompositor_)
        wl_subcompositor_destroy(subcompositor_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_event_queue_destroy(queue_);
}

void WaylandShmPresenter::global(void* data, wl_registry* registry, std::uint32_t name,
                                 const char* interface, std::uint32_t version) {
    auto* self = static_cast<WaylandShmPresenter*>(data);
    const auto bind = [&](const wl_interface* wanted, std::uint32_t most) {
        return wl_registry_bind(registry, name, wanted, std::min(version, most));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4)
        self->compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0)
        self->subcompositor_ = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        self->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    else if (std::strcmp(interface, wp_viewporter_interface.name) == 0)
        self->viewporter_ = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
}

void WaylandShmPresenter::globalRemoved(void*, wl_registry*, std::uint32_t) {}

void WaylandShmPresenter::released(void* data, wl_buffer*) {
    auto* buffer = static_cast<Buffer*>(data);
    buffer->held = false;
    // Its memory may be drawn into again, or go back once the renderer lets it go.
    buffer->frame = QImage();
    WaylandShmPresenter* self = buffer->owner;
    self->anyHeld_ = std::any_of(self->buffers_.begin(), self->buffers_.end(),
                                 [](const auto& b) { return b->held; });
    // A canvas a frame has covered since goes back to the system until it is wanted again:
    // the picture shows once a second, a panel's worth of memory a time.
    if (!self->canvasOnTop_)
        self->dropFreeCanvases();
}

// The compositor's answers taken, and the globals needed all there.
bool WaylandShmPresenter::ready() {
    wl_display_dispatch_queue_pending(display_, queue_);
    return compositor_ && subcompositor_ && shm_ && viewporter_;
}

// The surface of the program's own over the widget, hung from the window's surface as it is
// now; made again when Qt made the window's surface anew.
bool WaylandShmPresenter::surfaceFor(wl_surface* window) {
    if (!window)
        return false;
    if (window == parent_ && subsurface_)
        return true;
    if (viewport_)
        wp_viewport_destroy(viewport_);
    if (subsurface_)
        wl_subsurface_destroy(subsurface_);
    if (!surface_) {
        surface_ = wl_compositor_create_surface(compositor_);
        // The pointer goes through to the window beneath, Qt's.
        wl_region* none = wl_compositor_create_region(compositor_);
        wl_surface_set_input_region(surface_, none);
        wl_region_destroy(none);
    }
    parent_ = window;
    subsurface_ = wl_subcompositor_get_subsurface(subcompositor_, surface_, parent_);
    wl_subsurface_set_desync(subsurface_);
    viewport_ = wp_viewporter_get_viewport(viewporter_, surface_);
    synchronised_ = false;
    mapped_ = false;
    position_ = QPoint(-1, -1);
    destination_ = QSize(0, 0);
    opaque_ = QSize();
    return true;
}

// Where the widget is on the window's surface, and its size there: the window's surface
// coordinates are Qt's native pixels (the frame Qt draws included), its buffer scaled by the
// output's own scale.
void WaylandShmPresenter::place(QSize buffer) {
    QWindow* window = widget_->window()->windowHandle();
    const qreal outputScale = window->screen() && window->screen()->handle()
                                  ? window->screen()->handle()->devicePixelRatio()
                                  : 1.0;
    const qreal factor = widget_->devicePixelRatioF() / outputScale;
    const QMargins frameMargins = window->handle()->frameMargins();
    const QPoint offset = widget_->mapTo(widget_->window(), QPoint(0, 0));
    const QPoint position =
        QPoint(frameMargins.left(), frameMargins.top()) + (QPointF(offset) * factor).toPoint();
    // A buffer at the place's own size goes unscaled: a compositor draws a scaled surface
    // through its slower filtered path even at a ratio of one (weston's pixman renderer).
    const QSize place = (QSizeF(widget_->size()) * factor).toSize();
    const int scale = int(outputScale);
    const bool unscaled = scale == outputScale && buffer == place * scale;
    const QSize destination = unscaled ? QSize(-1, -1) : place;
    if ((unscaled ? scale : 1) != bufferScale_) {
        bufferScale_ = unscaled ? scale : 1;
        wl_surface_set_buffer_scale(surface_, bufferScale_);
    }
    if (position != position_) {
        // Taken with the window's next commit.
        wl_subsurface_set_position(subsurface_, position.x(), position.y());
        position_ = position;
        widget_->window()->update(QRect(0, 0, 1, 1));
    }
    if (destination != destination_) {
        wp_viewport_set_destination(viewport_, destination.width(), destination.height());
        destination_ = destination;
    }
    // Nothing beneath it need be drawn.
    if (place != opaque_) {
        wl_region* opaque = wl_compositor_create_region(compositor_);
        wl_region_add(opaque, 0, 0, place.width(), place.height());
        wl_surface_set_opaque_region(surface_, opaque);
        wl_region_destroy(opaque);
        opaque_ = place;
    }
}

WaylandShmPresenter::Buffer* WaylandShmPresenter::bufferFor(const QImage& frame) {
    const std::optional<std::uint64_t> block = SharedFrameMemory::blockOf(frame);
    if (!block)
        return nullptr;
    const auto known = std::find_if(buffers_.begin(), buffers_.end(), [&](const auto& b) {
        return b->block == *block && b->size == frame.size();
    });
    if (known != buffers_.end())
        return known->get();
    const int descriptor = SharedFrameMemory::duplicateDescriptor(*block);
    if (descriptor < 0)
        return nullptr;
    // The pool goes once the buffer is made; the compositor keeps the memory for the buffer.
    // The descriptor is duplicated as the request is made.
    wl_shm_pool* pool = wl_shm_create_pool(shm_, descriptor, std::int32_t(frame.sizeInBytes()));
    close(descriptor);
    wl_buffer* made =
        wl_shm_pool_create_buffer(pool, 0, frame.width(), frame.height(),
                                  std::int32_t(frame.bytesPerLine()), WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    auto& buffer = buffers_.emplace_back(
        std::make_unique<Buffer>(Buffer{this, *block, made, frame.size(), false, QImage()}));
    static const wl_buffer_listener listener = {&WaylandShmPresenter::released};
    wl_buffer_add_listener(made, &listener, buffer.get());
    return buffer.get();
}

// A buffer whose memory is gone from the process is let go by the compositor too.
void WaylandShmPresenter::destroyGoneBuffers() {
    std::erase_if(buffers_, [](const std::unique_ptr<Buffer>& buffer) {
        if (buffer->held || SharedFrameMemory::alive(buffer->block))
            return false;
        wl_buffer_destroy(buffer->buffer);
        return true;
    });
}

bool WaylandShmPresenter::put(const QImage& frame, Commit commit) {
    if (!ready() || frame.format() != QImage::Format_RGB32 || frame.isNull())
        return false;
    QWindow* window = widget_->window()->windowHandle();
    if (!window || !window->handle() || !surfaceFor(qtWaylandSurface(window)))
        return false;
    const auto held =
        std::count_if(buffers_.begin(), buffers_.end(), [](const auto& b) { return b->held; });
    if (std::size_t(held) >= kMostHeld)
        return false;
    destroyGoneBuffers();
    Buffer* buffer = bufferFor(frame);
    if (!buffer)
        return false;
    // Synchronised, the put waits in the compositor for the window's commit that Qt's paint
    // makes; otherwise it shows at once.
    const bool withWindow = commit == Commit::WithWindow;
    if (withWindow != synchronised_) {
        synchronised_ = withWindow;
        if (synchronised_)
            wl_subsurface_set_sync(subsurface_);
        else
            wl_subsurface_set_desync(subsurface_);
    }
    place(frame.size());
    wl_surface_attach(surface_, buffer->buffer, 0, 0);
    wl_surface_damage_buffer(surface_, 0, 0, INT32_MAX, INT32_MAX);
    if (beforeCommit_)
        beforeCommit_(surface_);
    wl_surface_commit(surface_);
    buffer->held = true;
    buffer->frame = frame;
    anyHeld_ = true;

    canvasOnTop_ = std::any_of(canvases_.begin(), canvases_.end(), [&](const QImage& c) {
        return !c.isNull() && c.constBits() == frame.constBits();
    });
    if (!canvasOnTop_)
        dropFreeCanvases();
    if (!mapped_) {
        // A subsurface shows from the window's first commit after its first buffer.
        mapped_ = true;
        widget_->window()->update(QRect(0, 0, 1, 1));
    }
    wl_display_flush(display_);
    return true;
}

void WaylandShmPresenter::dropFreeCanvases() {
    for (QImage& canvas : canvases_)
        if (canvas.isDetached())
            canvas = QImage();
}

QImage* WaylandShmPresenter::canvas(QSize size, qreal ratio) {
    // None before a put could take it.
    if (!ready())
        return nullptr;
    return SharedFrameMemory::freeImage(canvases_, size, MpvRenderer::stride(size.width()), ratio);
}

void WaylandShmPresenter::hide() {
    if (!mapped_ || !surface_)
        return;
    if (synchronised_) {
        wl_subsurface_set_desync(subsurface_);
        synchronised_ = false;
    }
    wl_surface_attach(surface_, nullptr, 0, 0);
    wl_surface_commit(surface_);
    wl_display_flush(display_);
    mapped_ = false;
}
