#include "PressInProgress.h"

#include <utility>

namespace {

struct Press {
    const void* control = nullptr;
    std::function<void()> cancel;
};

Press& current() {
    static Press press;
    return press;
}

} // namespace

void beginPress(const void* control, std::function<void()> cancel) {
    current() = {control, std::move(cancel)};
}

void endPress(const void* control) {
    if (current().control == control)
        current() = {};
}

void cancelPressInProgress() noexcept {
    // Taken out first: the control's cancel ends the press through endPress() as well.
    const Press press = std::exchange(current(), {});
    if (!press.cancel)
        return;
    try {
        press.cancel();
    } catch (...) {
        // A cancel that fails leaves the press as it was; the error is still told.
    }
}
