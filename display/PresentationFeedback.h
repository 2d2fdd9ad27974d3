#pragma once

#include "ShownOnScreen.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWindow;
struct wl_registry;
struct wl_surface;
struct wp_presentation;
struct wp_presentation_feedback;

// Where the Wayland compositor offers presentation feedback, tells when a commit of a window's
// surface reached the screen: the refresh's count and time, as the X server's Present does.
// Everything goes on Qt's own connection and queue, so the answers come on the UI thread as
// Qt reads them; nothing here waits for the compositor.
class PresentationFeedback {
public:
    // Null off Wayland. `shown` runs once for each commit asked about, presented or not.
    static std::unique_ptr<PresentationFeedback>
    create(std::function<void(const ShownOnScreen&)> shown);
    ~PresentationFeedback();
    PresentationFeedback(const PresentationFeedback&) = delete;
    PresentationFeedback& operator=(const PresentationFeedback&) = delete;

    // Asks about the next commit of the window's surface, and gives its number. None while
    // the compositor's offer is not in yet, where it offers none, or the window has no surface.
    std::optional<std::uint32_t> askAboutNextCommit(QWindow* window);
    // The same for a surface of the program's own on Qt's connection.
    std::optional<std::uint32_t> askAboutNextCommit(wl_surface* surface);

private:
    explicit PresentationFeedback(std::function<void(const ShownOnScreen&)> shown);
    struct Asked;
    static void presented(void* data, struct wp_presentation_feedback*, std::uint32_t secondsHigh,
                          std::uint32_t secondsLow, std::uint32_t nanoseconds, std::uint32_t,
                          std::uint32_t sequenceHigh, std::uint32_t sequenceLow, std::uint32_t);
    static void discarded(void* data, struct wp_presentation_feedback*);
    void answer(Asked* asked, const ShownOnScreen& shown);
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void clock(void* data, wp_presentation*, std::uint32_t clock);

    std::function<void(const ShownOnScreen&)> shown_;
    wl_registry* registry_ = nullptr;
    wp_presentation* presentation_ = nullptr;
    // The clock its times are in; CLOCK_MONOTONIC unless it says otherwise.
    int clock_;
    struct Asked {
        PresentationFeedback* owner;
        wp_presentation_feedback* feedback;
        std::uint32_t serial;
    };
    std::vector<std::unique_ptr<Asked>> asked_;
    std::uint32_t serial_ = 0;
};
