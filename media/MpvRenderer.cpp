#include "MpvRenderer.h"

#include "SharedFrameMemory.h"

#include <algorithm>
#include <libyuv/scale_argb.h>
#include <mpv/render.h>
#include <new>
#include <pthread.h>
#include <utility>

namespace {

// One on screen, one waiting to be taken, one being drawn.
constexpr std::size_t kBuffers = 3;

// In memory the X server can map, so that the panel may have it read where it was drawn; the
// last release unmaps it, where a freed heap block of a size no longer drawn would stay with the
// process.
QImage mappedImage(QSize size) {
    QImage image = SharedFrameMemory::allocate(size, MpvRenderer::stride(size.width()));
    if (image.isNull())
        throw std::bad_alloc();
    return image;
}

// Draws the engine's current frame into the image, at the image's size.
bool render(mpv_render_context* context, QImage& image) {
    int surface[2] = {image.width(), image.height()};
    char format[] = "bgr0";
    std::size_t stride = std::size_t(image.bytesPerLine());
    // No one else holds the image: this does not copy it.
    uchar* pixels = image.bits();
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, surface},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, pixels},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return mpv_render_context_render(context, params) >= 0;
}

} // namespace

std::size_t MpvRenderer::stride(int width) {
    constexpr std::size_t kAlign = 64;
    return (std::size_t(width) * 4 + kAlign - 1) / kAlign * kAlign;
}

MpvRenderer::MpvRenderer(mpv_render_context* render, std::function<void()> onFrameReady)
    : render_(render)
    , onFrameReady_(std::move(onFrameReady))
    , thread_([this] { run(); }) {
    // Named for profilers and debuggers.
    pthread_setname_np(thread_.native_handle(), "orvane render");
}

MpvRenderer::~MpvRenderer() {
    {
        const std::lock_guard lock(stateMutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void MpvRenderer::requestUpdate() {
    {
        const std::lock_guard lock(stateMutex_);
        updatePending_ = true;
    }
    wake_.notify_one();
}

void MpvRenderer::setSize(QSize size, QSize source) {
    const std::lock_guard lock(stateMutex_);
    size_ = size;
    source_ = source;
}

void MpvRenderer::redrawNow() {
    const std::lock_guard render(renderMutex_);
    draw(false);
}

std::optional<MpvRenderer::Frame> MpvRenderer::take() {
    const std::lock_guard lock(stateMutex_);
    return std::exchange(ready_, std::nullopt);
}

void MpvRenderer::run() {
    for (;;) {
        {
            std::unique_lock state(stateMutex_);
            wake_.wait(state, [this] { return updatePending_ || stopping_; });
            if (stopping_)
                return;
            updatePending_ = false;
        }
        bool drawn = false;
        {
            const std::lock_guard render(renderMutex_);
            drawn = update();
        }
        if (drawn)
            onFrameReady_();
    }
}

bool MpvRenderer::update() {
    if (!(mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME))
        return false;
    mpv_render_frame_info info{};
    mpv_render_context_get_info(render_, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info});
    return draw((info.flags & MPV_RENDER_FRAME_INFO_PRESENT) &&
                !(info.flags & MPV_RENDER_FRAME_INFO_REDRAW));
}

// A buffer of the size that no one holds any more: not on screen, not waiting to be taken. A
// copy still held elsewhere keeps its pixels: its place is given to a new buffer.
QImage& MpvRenderer::freeBuffer() {
    // Buffers of an old size are let go at once; one still on screen goes with its last copy.
    std::erase_if(buffers_, [this](const QImage& buffer) { return buffer.size() != size_; });
    const auto detached = std::find_if(buffers_.begin(), buffers_.end(),
                                       [](const QImage& buffer) { return buffer.isDetached(); });
    if (detached != buffers_.end())
        return *detached;
    // A frame still waiting to be taken gives its buffer to the next one, and its news with it:
    // the UI thread would take only the newer one. That saves a full-size buffer whenever the
    // UI thread is a frame late, as during a large window's first paints.
    if (ready_) {
        withdrawnNews_ = withdrawnNews_ || ready_->newFrame;
        const QImage withdrawn = std::exchange(ready_, std::nullopt)->image;
        for (QImage& buffer : buffers_)
            if (buffer.constBits() == withdrawn.constBits())
                return buffer;
    }
    if (buffers_.size() < kBuffers)
        return buffers_.emplace_back(mappedImage(size_));
    return buffers_.front() = mappedImage(size_);
}

bool MpvRenderer::draw(bool newFrame) {
    QImage* buffer = nullptr;
    QSize source;
    {
        const std::lock_guard state(stateMutex_);
        if (size_.isEmpty() || source_.isEmpty())
            return false;
        source = source_;
        buffer = &freeBuffer();
    }
    if (source == buffer->size()) {
        sourceBuffer_ = QImage();
        if (!render(render_, *buffer))
            return false;
    } else {
        if (sourceBuffer_.size() != source)
            sourceBuffer_ = mappedImage(source);
        if (!render(render_, sourceBuffer_))
            return false;
        // Bilinear, and exact at any width, odd ones too.
        libyuv::ARGBScale(sourceBuffer_.constBits(), int(sourceBuffer_.bytesPerLine()),
                          source.width(), source.height(), buffer->bits(),
                          int(buffer->bytesPerLine()), buffer->width(), buffer->height(),
                          libyuv::kFilterBilinear);
    }
    const std::lock_guard state(stateMutex_);
    const bool news =
        newFrame || std::exchange(withdrawnNews_, false) || (ready_ && ready_->newFrame);
    ready_ = Frame{*buffer, news};
    return true;
}
