/*
 * Starts a libmpv core with fixed options, has it report property changes and errors as events,
 * and tears it down again. Options go in first, then the core is initialized, then properties are
 * observed, and the wakeup callback is set last. Teardown silences both callbacks before the
 * members free the render context and the core.
 */
#include "MpvEngine.h"

#include "Errors.h"
#include "MpvEngineOptions.h"
#include "MpvProperties.h"

#include <mpv/client.h>
#include <mpv/render.h>
#include <thread>

MpvEngine::MpvEngine(bool nullAudio, Callback onWakeup, void* context, bool softwareRender)
    : handle_(mpv_create()) {
    if (!handle_)
        throw EMCIDeviceError(QStringLiteral("The media engine could not be started"));
    // Set before mpv_initialize, since options such as config are read during it.
    for (const auto& option : kMpvEngineOptions)
        mpv_set_option_string(handle(), option[0], option[1]);
    if (nullAudio)
        mpv_set_option_string(handle(), "ao", "null");
    // A throw from here on skips the destructor, but handle_ is already built, so its deleter
    // still ends the core.
    if (mpv_initialize(handle()) < 0)
        throw EMCIDeviceError(QStringLiteral("The media engine could not be started"));
    mpv_request_log_messages(handle(), "error");
    // The device keeps the last value of each; the engine tells every change. The pause is
    // the device's own doing and read back where it is set.
    mpv_observe_property(handle(), 0, MpvProperty::EofReached, MPV_FORMAT_FLAG);
    mpv_observe_property(handle(), 0, MpvProperty::TimePos, MPV_FORMAT_DOUBLE);
    mpv_observe_property(handle(), 0, MpvProperty::Duration, MPV_FORMAT_DOUBLE);
    mpv_observe_property(handle(), 0, MpvProperty::VideoWidth, MPV_FORMAT_INT64);
    mpv_observe_property(handle(), 0, MpvProperty::VideoHeight, MPV_FORMAT_INT64);
    mpv_observe_property(handle(), 0, MpvProperty::AudioOutput, MPV_FORMAT_STRING);

    if (softwareRender)
        startSoftwareRender();
    mpv_set_wakeup_callback(handle(), onWakeup, context);
}

void MpvEngine::startSoftwareRender() {
    // A writable array, because the parameter's data pointer is a non-const void*.
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* render = nullptr;
    if (mpv_render_context_create(&render, handle(), params) < 0)
        throw EMCIDeviceError(QStringLiteral("The media engine could not render video"));
    render_.reset(render);
}

MpvEngine::~MpvEngine() {
    // The body runs before the members are destroyed, so no callback can arrive while they are
    // being freed.
    stopCallbacks();
}

void MpvEngine::DestroyHandle::operator()(mpv_handle* handle) const {
    // Waits until the core has shut down, which is why abandon() runs it on another thread.
    mpv_terminate_destroy(handle);
}

void MpvEngine::FreeRender::operator()(mpv_render_context* render) const {
    mpv_render_context_free(render);
}

void MpvEngine::setRenderUpdate(Callback onRenderUpdate, void* context) {
    if (render_)
        mpv_render_context_set_update_callback(render(), onRenderUpdate, context);
}

void MpvEngine::stopCallbacks() {
    mpv_set_wakeup_callback(handle(), nullptr, nullptr);
    if (render_)
        mpv_render_context_set_update_callback(render(), nullptr, nullptr);
}

void MpvEngine::abandon(std::unique_ptr<MpvEngine> engine) {
    if (!engine)
        return;
    // Stopped here, not on the thread: the caller may be gone before the teardown ends.
    engine->stopCallbacks();
    // The lambda owns the engine, and mutable lets it reset the captured pointer.
    std::thread([stuck = std::move(engine)]() mutable { stuck.reset(); }).detach();
}
