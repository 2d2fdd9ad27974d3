/*
 * Turns the compositor's answers about single commits into ShownOnScreen values for one callback.
 * The registry listener binds the presentation global when Qt dispatches its announcement, and
 * until then a question gets no number. Each question lives as an Asked record in asked_, whose
 * address is the listener's data; presented and discarded reach their owner through it and end in
 * answer, which drops the record before it runs the callback.
 */
#include "PresentationFeedback.h"

#include "Wayland.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <presentation-time-client-protocol.h>
#include <wayland-client.h>

namespace {

// Cuts off what is below a microsecond: 2 s and 1999 ns give 2000001.
std::uint64_t microseconds(const timespec& t) {
    return std::uint64_t(t.tv_sec) * 1000000 + std::uint64_t(t.tv_nsec) / 1000;
}

} // namespace

std::unique_ptr<PresentationFeedback>
PresentationFeedback::create(std::function<void(const ShownOnScreen&)> shown) {
    if (!qtWaylandDisplay())
        return nullptr;
    return std::unique_ptr<PresentationFeedback>(new PresentationFeedback(std::move(shown)));
}

PresentationFeedback::PresentationFeedback(std::function<void(const ShownOnScreen&)> shown)
    : shown_(std::move(shown))
    , clock_(CLOCK_MONOTONIC) {
    // Static because libwayland keeps the pointer to the listener, not a copy of it.
    static const wl_registry_listener listener{&PresentationFeedback::global,
                                               [](void*, wl_registry*, std::uint32_t) {}};
    wl_display* display = qtWaylandDisplay();
    // On the display's own queue, which Qt dispatches on the UI thread; its globals come with
    // Qt's next read, not waited for here.
    registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(registry_, &listener, this);
    wl_display_flush(display);
}

PresentationFeedback::~PresentationFeedback() {
    // Questions still open end here without a call to shown_.
    for (const std::unique_ptr<Asked>& asked : asked_)
        wp_presentation_feedback_destroy(asked->feedback);
    if (presentation_)
        wp_presentation_destroy(presentation_);
    if (registry_)
        wl_registry_destroy(registry_);
}

void PresentationFeedback::global(void* data, wl_registry* registry, std::uint32_t name,
                                  const char* interface, std::uint32_t) {
    auto* self = static_cast<PresentationFeedback*>(data);
    // The first matching global is kept; binding another would lose the pointer to the first
    // proxy.
    if (self->presentation_ || std::strcmp(interface, wp_presentation_interface.name) != 0)
        return;
    static const wp_presentation_listener listener{&PresentationFeedback::clock};
    self->presentation_ = static_cast<wp_presentation*>(
        wl_registry_bind(registry, name, &wp_presentation_interface, 1));
    wp_presentation_add_listener(self->presentation_, &listener, self);
}

void PresentationFeedback::clock(void* data, wp_presentation*, std::uint32_t clock) {
    static_cast<PresentationFeedback*>(data)->clock_ = int(clock);
}

std::optional<std::uint32_t> PresentationFeedback::askAboutNextCommit(QWindow* window) {
    return askAboutNextCommit(qtWaylandSurface(window));
}

std::optional<std::uint32_t> PresentationFeedback::askAboutNextCommit(wl_surface* surface) {
    if (!presentation_ || !surface)
        return std::nullopt;
    static const wp_presentation_feedback_listener listener{
        [](void*, struct wp_presentation_feedback*, wl_output*) {},
        &PresentationFeedback::presented, &PresentationFeedback::discarded};
    auto asked = std::make_unique<Asked>(
        Asked{this, wp_presentation_feedback(presentation_, surface), ++serial_});
    // The record is on the heap, so its address stays good for the listener while asked_ grows or
    // loses other entries.
    wp_presentation_feedback_add_listener(asked->feedback, &listener, asked.get());
    asked_.push_back(std::move(asked));
    return serial_;
}

void PresentationFeedback::presented(void* data, struct wp_presentation_feedback*,
                                     std::uint32_t secondsHigh, std::uint32_t secondsLow,
                                     std::uint32_t nanoseconds, std::uint32_t,
                                     std::uint32_t sequenceHigh, std::uint32_t sequenceLow,
                                     std::uint32_t) {
    auto* asked = static_cast<Asked*>(data);
    PresentationFeedback* self = asked->owner;
    // The seconds come as two 32-bit halves: high 1 and low 5 make 4294967301.
    const timespec at{time_t((std::uint64_t(secondsHigh) << 32) | secondsLow), long(nanoseconds)};
    std::uint64_t ust = microseconds(at);
    // In the steady clock's terms, as the X server's times are.
    if (self->clock_ != CLOCK_MONOTONIC) {
        // Both clocks are read together and the time is moved by their difference, which keeps its
        // age: shown at 4990000 with their clock at 5000000 and the steady one at 9000000, it
        // becomes 8990000.
        timespec monotonic{};
        timespec theirs{};
        clock_gettime(CLOCK_MONOTONIC, &monotonic);
        clock_gettime(self->clock_, &theirs);
        ust = ust + microseconds(monotonic) - microseconds(theirs);
    }
    self->answer(asked,
                 {asked->serial, (std::uint64_t(sequenceHigh) << 32) | sequenceLow, ust, true});
}

void PresentationFeedback::discarded(void* data, struct wp_presentation_feedback*) {
    auto* asked = static_cast<Asked*>(data);
    // Count and time are zero and mean nothing here; the false flag says the commit was not shown.
    asked->owner->answer(asked, {asked->serial, 0, 0, false});
}

// The compositor destroys a feedback once it has answered: the proxy goes with it.
void PresentationFeedback::answer(Asked* asked, const ShownOnScreen& shown) {
    const auto it = std::find_if(asked_.begin(), asked_.end(),
                                 [&](const std::unique_ptr<Asked>& a) { return a.get() == asked; });
    if (it == asked_.end())
        return;
    wp_presentation_feedback_destroy(asked->feedback);
    asked_.erase(it);
    // Last, when the record is already gone, so the callback may ask about another commit; asked
    // is dangling by now, but shown is the caller's own value.
    shown_(shown);
}
