#include "ShmPresenter.h"

#include "SharedFrameMemory.h"
#include "Xcb.h"

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <xcb/present.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

ShmPresenter::Way ShmPresenter::wayFor(bool serverHasPresent, const QByteArray& asked) {
    return serverHasPresent && asked != "put" ? Way::Present : Way::Put;
}

std::unique_ptr<ShmPresenter> ShmPresenter::create(QWidget* widget, std::function<void()> exposed,
                                                   std::function<void(const Shown&)> shown) {
    xcb_connection_t* x = qtXConnection();
    if (!x)
        return nullptr;
    // The frames' pixels are in the order of a little-endian server's 32-bit pixels.
    if (!hasExtension(x, &xcb_shm_id) ||
        xcb_get_setup(x)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return nullptr;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x, &xcb_shm_id);
    const Way way = wayFor(hasExtension(x, &xcb_present_id), qgetenv("ORVANE_X_FRAMES"));
    widget->setAttribute(Qt::WA_DontCreateNativeAncestors);
    widget->setAttribute(Qt::WA_NativeWindow);
    return std::unique_ptr<ShmPresenter>(
        new ShmPresenter(widget, x, std::uint8_t(shm->first_event + XCB_SHM_COMPLETION), way,
                         std::move(exposed), std::move(shown)));
}

ShmPresenter::ShmPresenter(QWidget* widget, xcb_connection_t* x, std::uint8_t completion, Way way,
                           std::function<void()> exposed, std::function<void(const Shown&)> shown)
    : widget_(widget)
    , x_(x)
    , completion_(completion)
    , way_(way)
    , exposed_(std::move(exposed))
    , shown_(std::move(shown))
    , versionRequest_(xcb_shm_query_version(x).sequence) {
    if (way_ == Way::Present)
        presentOpcode_ = xcb_get_extension_data(x_, &xcb_present_id)->major_opcode;
    xcb_flush(x_);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ShmPresenter::~ShmPresenter() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (std::optional<unsigned>* request : {&versionRequest_, &geometryRequest_})
        if (*request)
            xcb_discard_reply(x_, **request);
    for (const Segment& segment : segments_) {
        if (segment.pixmap)
            xcb_free_pixmap(x_, segment.pixmap);
        xcb_shm_detach(x_, segment.id);
    }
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
        if (way_ == Way::Present) {
            // Idle tells when the server no longer reads a pixmap's buffer.
            presentEvents_ = xcb_generate_id(x_);
            xcb_present_select_input(x_, presentEvents_, window_,
                                     XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY |
                                         XCB_PRESENT_EVENT_MASK_IDLE_NOTIFY);
        }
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
ShmPresenter::Segment* ShmPresenter::segmentFor(const QImage& frame) {
    const std::optional<std::uint64_t> block = SharedFrameMemory::blockOf(frame);
    if (!block)
        return nullptr;
    const auto known = std::find_if(segments_.begin(), segments_.end(),
                                    [&](const Segment& s) { return s.block == *block; });
    if (known != segments_.end())
        return &*known;
    const int descriptor = SharedFrameMemory::duplicateDescriptor(*block);
    if (descriptor < 0)
        return nullptr;
    const std::uint32_t id = xcb_generate_id(x_);
    // The server makes no pixmap over a segment attached read-only; nothing draws into ours.
    xcb_shm_attach_fd(x_, id, descriptor, way_ == Way::Put);
    return &segments_.emplace_back(Segment{*block, id});
}

// A buffer gone from the process is let go by the server too, so its memory goes back.
void ShmPresenter::detachGoneSegments() {
    std::erase_if(segments_, [this](const Segment& segment) {
        if (SharedFrameMemory::alive(segment.block))
            return false;
        if (segment.pixmap)
            xcb_free_pixmap(x_, segment.pixmap);
        xcb_shm_detach(x_, segment.id);
        return true;
    });
}

std::optional<std::uint32_t> ShmPresenter::put(const QImage& frame, std::uint64_t notBeforeMsc) {
    if (!serverTakesDescriptors() || unread_.size() >= kMostUnread || !windowKnown() ||
        frame.format() != QImage::Format_RGB32 || frame.bytesPerLine() % 4 != 0)
        return std::nullopt;
    detachGoneSegments();
    Segment* segment = segmentFor(frame);
    if (!segment)
        return std::nullopt;
    const auto rowPixels = std::uint16_t(frame.bytesPerLine() / 4);
    const std::uint32_t serial = ++serial_;
    if (way_ == Way::Present) {
        // As wide as a row with its padding, so that the server steps by the row's length;
        // the window clips the padding off.
        if (!segment->pixmap) {
            segment->pixmap = xcb_generate_id(x_);
            xcb_shm_create_pixmap(x_, segment->pixmap, window_, rowPixels,
                                  std::uint16_t(frame.height()), depth_, segment->id, 0);
        }
        // With divisor 0, a target already past (0 too) is the next refresh (Xvfb's too,
        // measured), never before it.
        xcb_present_pixmap(x_, window_, segment->pixmap, serial, XCB_NONE, XCB_NONE, 0, 0, XCB_NONE,
                           XCB_NONE, XCB_NONE, XCB_PRESENT_OPTION_NONE, notBeforeMsc, 0, 0, 0,
                           nullptr);
    } else {
        xcb_shm_put_image(x_, window_, gc_, rowPixels, std::uint16_t(frame.height()), 0, 0,
                          std::uint16_t(frame.width()), std::uint16_t(frame.height()), 0, 0, depth_,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 1, segment->id, 0);
    }
    xcb_flush(x_);
    unread_.push_back({segment->id, segment->pixmap, frame});
    return serial;
}

void ShmPresenter::presentEvent(const void* message) {
    const auto* event = static_cast<const xcb_present_generic_event_t*>(message);
    if (event->evtype == XCB_PRESENT_EVENT_COMPLETE_NOTIFY) {
        const auto* done = static_cast<const xcb_present_complete_notify_event_t*>(message);
        if (done->kind == XCB_PRESENT_COMPLETE_KIND_PIXMAP)
            shown_(
                {done->serial, done->msc, done->ust, done->mode != XCB_PRESENT_COMPLETE_MODE_SKIP});
    } else if (event->evtype == XCB_PRESENT_EVENT_IDLE_NOTIFY) {
        const auto* idle = static_cast<const xcb_present_idle_notify_event_t*>(message);
        // A pixmap is presented again only once idle: the oldest presentation of it is done.
        const auto put = std::find_if(unread_.begin(), unread_.end(),
                                      [&](const Put& p) { return p.pixmap == idle->pixmap; });
        if (put != unread_.end())
            unread_.erase(put);
    }
}

bool ShmPresenter::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t kind = event->response_type & 0x7f;
    if (kind == XCB_GE_GENERIC && presentOpcode_ != 0) {
        const auto* generic = static_cast<const xcb_present_generic_event_t*>(message);
        if (generic->extension != presentOpcode_ || generic->event != presentEvents_)
            return false;
        presentEvent(message);
        return true;
    }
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
