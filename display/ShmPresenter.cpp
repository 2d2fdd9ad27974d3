#include "ShmPresenter.h"

#include "SharedFrameMemory.h"
#include "Xcb.h"

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

std::unique_ptr<ShmPresenter> ShmPresenter::create(QWidget* widget, std::function<void()> exposed) {
    xcb_connection_t* x = qtXConnection();
    if (!x)
        return nullptr;
    // The frames' pixels are in the order of a little-endian server's 32-bit pixels.
    if (!hasExtension(x, &xcb_shm_id) ||
        xcb_get_setup(x)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return nullptr;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x, &xcb_shm_id);
    widget->setAttribute(Qt::WA_DontCreateNativeAncestors);
    widget->setAttribute(Qt::WA_NativeWindow);
    return std::unique_ptr<ShmPresenter>(new ShmPresenter(
        widget, x, std::uint8_t(shm->first_event + XCB_SHM_COMPLETION), std::move(exposed)));
}

ShmPresenter::ShmPresenter(QWidget* widget, xcb_connection_t* x, std::uint8_t completion,
                           std::function<void()> exposed)
    : widget_(widget)
    , x_(x)
    , completion_(completion)
    , exposed_(std::move(exposed))
    , versionRequest_(xcb_shm_query_version(x).sequence) {
    xcb_flush(x_);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ShmPresenter::~ShmPresenter() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (std::optional<unsigned>* request : {&versionRequest_, &geometryRequest_})
        if (*request)
            xcb_discard_reply(x_, **request);
    for (const Segment& segment : segments_)
        xcb_shm_detach(x_, segment.id);
    if (gc_)
        xcb_free_gc(x_, gc_);
    xcb_flush(x_);
}

// Whether the request has been answered, without waiting; its reply (null for an error) is then
// the caller's to free, and the request is forgotten.
bool ShmPresenter::answered(std::optional<unsigned>& request, void** reply) {
    xcb_generic_error_t* error = nullptr;
    if (!request || !xcb_poll_for_reply(x_, *request, reply, &error))
        return false;
    std::free(error);
    request.reset();
    return true;
}

bool ShmPresenter::serverTakesDescriptors() {
    void* raw = nullptr;
    if (support_ == Support::Asking && answered(versionRequest_, &raw)) {
        const auto version = reply(static_cast<xcb_shm_query_version_reply_t*>(raw));
        const bool takes = version && (version->major_version > 1 || (version->major_version == 1 &&
                                                                      version->minor_version >= 2));
        support_ = takes ? Support::Yes : Support::No;
    }
    return support_ == Support::Yes;
}

// The widget's window now, its context made and its depth asked for when it is new.
bool ShmPresenter::windowKnown() {
    const auto window = std::uint32_t(widget_->internalWinId());
    if (window == 0)
        return false;
    if (window != window_) {
        if (gc_)
            xcb_free_gc(x_, gc_);
        if (geometryRequest_)
            xcb_discard_reply(x_, *geometryRequest_);
        window_ = window;
        depth_ = 0;
        gc_ = xcb_generate_id(x_);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(x_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        geometryRequest_ = xcb_get_geometry(x_, window_).sequence;
        xcb_flush(x_);
        return false;
    }
    void* raw = nullptr;
    if (depth_ == 0 && answered(geometryRequest_, &raw)) {
        const auto geometry = reply(static_cast<xcb_get_geometry_reply_t*>(raw));
        depth_ = geometry ? geometry->depth : 0;
    }
    // Frames are 32-bit pixels with their top byte set: right for 24 and 32 bits deep alike.
    return depth_ == 24 || depth_ == 32;
}

// The server's segment over the frame's memory, attached the first time the frame's buffer is
// put. The descriptor is passed to the server and closed by xcb once sent.
std::optional<std::uint32_t> ShmPresenter::segmentFor(const QImage& frame) {
    const std::optional<std::uint64_t> block = SharedFrameMemory::blockOf(frame);
    if (!block)
        return std::nullopt;
    const auto known = std::find_if(segments_.begin(), segments_.end(),
                                    [&](const Segment& s) { return s.block == *block; });
    if (known != segments_.end())
        return known->id;
    const int descriptor = SharedFrameMemory::duplicateDescriptor(*block);
    if (descriptor < 0)
        return std::nullopt;
    const std::uint32_t id = xcb_generate_id(x_);
    xcb_shm_attach_fd(x_, id, descriptor, 1);
    segments_.push_back({*block, id});
    return id;
}

// A buffer gone from the process is let go by the server too, so its memory goes back.
void ShmPresenter::detachGoneSegments() {
    std::erase_if(segments_, [this](const Segment& segment) {
        if (SharedFrameMemory::alive(segment.block))
            return false;
        xcb_shm_detach(x_, segment.id);
        return true;
    });
}

bool ShmPresenter::put(const QImage& frame) {
    if (!serverTakesDescriptors() || unread_.size() >= kMostUnread || !windowKnown() ||
        frame.format() != QImage::Format_RGB32 || frame.bytesPerLine() % 4 != 0)
        return false;
    detachGoneSegments();
    const std::optional<std::uint32_t> segment = segmentFor(frame);
    if (!segment)
        return false;
    xcb_shm_put_image(x_, window_, gc_, std::uint16_t(frame.bytesPerLine() / 4),
                      std::uint16_t(frame.height()), 0, 0, std::uint16_t(frame.width()),
                      std::uint16_t(frame.height()), 0, 0, depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 1,
                      *segment, 0);
    xcb_flush(x_);
    unread_.push_back({*segment, frame});
    return true;
}

bool ShmPresenter::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t kind = event->response_type & 0x7f;
    if (kind == completion_) {
        const auto* done = reinterpret_cast<const xcb_shm_completion_event_t*>(event);
        const auto put = std::find_if(unread_.begin(), unread_.end(),
                                      [&](const Put& p) { return p.segment == done->shmseg; });
        if (put == unread_.end())
            return false;
        // Read: its buffer may be drawn into again.
        unread_.erase(put);
        return true;
    }
    if (kind == XCB_EXPOSE && window_ != 0 &&
        reinterpret_cast<const xcb_expose_event_t*>(event)->window == window_)
        exposed_();
    return false;
}
