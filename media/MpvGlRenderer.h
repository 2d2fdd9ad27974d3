#pragma once

#include "GlVideoOutput.h"

#include <QSize>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_render_context;

// The engine's frames drawn through libmpv's OpenGL render API, on the UI thread in the paint
// of a GL output, with the engine's safe hardware decoding. Made, used and freed with the
// output's GL context current, as the render API requires.
class MpvGlRenderer final : public GlFrameRenderer {
public:
    // Null when the render API does not start on the current context. onUpdate runs on the
    // engine's threads each time a frame may be due; onLost on the UI thread, from the output,
    // once its context is gone.
    static std::unique_ptr<MpvGlRenderer> create(mpv_handle* engine, GlVideoOutput& output,
                                                 std::function<void()> onUpdate,
                                                 std::function<void()> onLost);
    // No update comes once this returns.
    ~MpvGlRenderer();
    MpvGlRenderer(const MpvGlRenderer&) = delete;
    MpvGlRenderer& operator=(const MpvGlRenderer&) = delete;

    // After an update, on the UI thread: whether a frame is due, and if so whether it is the
    // video's next one rather than the same one drawn again.
    std::optional<bool> takeUpdate();
    // Its taker is takeUpdate.
    bool updatePending() const override { return updatePending_; }
    bool render(unsigned framebuffer, QSize pixels) override;
    void reportSwap() override;
    void reportLost() override { onLost_(); }

private:
    MpvGlRenderer(mpv_render_context* render, std::function<void()> onUpdate,
                  std::function<void()> onLost);
    static void onRenderUpdate(void* self);

    mpv_render_context* render_;
    std::function<void()> onUpdate_;
    std::function<void()> onLost_;
    std::atomic<bool> updatePending_{false};
};
