/*
 * Connects libmpv's OpenGL render context to a GL output. The engine's callback only raises a flag
 * and calls onUpdate_; the UI thread then calls takeUpdate to learn what is due, render to draw it
 * and reportSwap once it is shown. The atomic flag is the one piece of state both sides write.
 */
#include "MpvGlRenderer.h"

#include "GlVideoOutput.h"

#include <QGuiApplication>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>
#include <utility>
#include <vector>

namespace {

void* procAddress(void* output, const char* name) {
    return static_cast<GlVideoOutput*>(output)->glProcAddress(name);
}

} // namespace

std::unique_ptr<MpvGlRenderer> MpvGlRenderer::create(mpv_handle* engine, GlVideoOutput& output,
                                                     std::function<void()> onUpdate,
                                                     std::function<void()> onLost) {
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_opengl_init_params init{&procAddress, &output};
    std::vector<mpv_render_param> params = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init}};
    // The display the window is on, which hardware decoding shares its frames through.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        params.push_back({MPV_RENDER_PARAM_X11_DISPLAY, x11->display()});
    params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});
    mpv_render_context* render = nullptr;
    // On failure hwdec has not been touched yet, so the engine can still go on to software
    // rendering with its setting as it was.
    if (mpv_render_context_create(&render, engine, params.data()) < 0)
        return nullptr;
    // Only where the frames stay on the GPU: on the software path a decoded frame would be
    // copied back for the converter.
    mpv_set_property_string(engine, "hwdec", "auto-safe");
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<MpvGlRenderer>(
        new MpvGlRenderer(render, std::move(onUpdate), std::move(onLost)));
}

MpvGlRenderer::MpvGlRenderer(mpv_render_context* render, std::function<void()> onUpdate,
                             std::function<void()> onLost)
    : render_(render)
    , onUpdate_(std::move(onUpdate))
    , onLost_(std::move(onLost)) {
    // Registered in the body, once both functions are stored: the engine may call back from its
    // own thread right away.
    mpv_render_context_set_update_callback(render_, &MpvGlRenderer::onRenderUpdate, this);
}

MpvGlRenderer::~MpvGlRenderer() {
    // The callback holds a pointer to this object, so it is removed before the context is freed
    // and the members go.
    mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    mpv_render_context_free(render_);
}

void MpvGlRenderer::onRenderUpdate(void* self) {
    auto* renderer = static_cast<MpvGlRenderer*>(self);
    // Raised before onUpdate_ runs, so whoever that call wakes already finds updatePending() true.
    renderer->updatePending_ = true;
    renderer->onUpdate_();
}

std::optional<bool> MpvGlRenderer::takeUpdate() {
    // Before the engine is asked: an update told meanwhile stays pending.
    updatePending_ = false;
    // Three outcomes: nullopt when no frame is due, true for a present frame that is not a redraw,
    // false for a redraw or when there is no frame to show.
    if (!(mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME))
        return std::nullopt;
    mpv_render_frame_info info{};
    mpv_render_context_get_info(render_, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info});
    return (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) &&
           !(info.flags & MPV_RENDER_FRAME_INFO_REDRAW);
}

bool MpvGlRenderer::render(unsigned framebuffer, QSize pixels) {
    mpv_opengl_fbo target{int(framebuffer), pixels.width(), pixels.height(), 0};
    // Qt keeps the widget's framebuffer bottom row first, as OpenGL does.
    int flipY = 1;
    // With 0 the render call returns without waiting for the frame's target time, which would
    // otherwise stall the UI thread.
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return mpv_render_context_render(render_, params) >= 0;
}

void MpvGlRenderer::reportSwap() {
    mpv_render_context_report_swap(render_);
}
