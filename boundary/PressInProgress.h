#pragma once

#include <functional>

// The press the user holds on a control: a mouse button on a slider's arrow, track or thumb,
// or a scrolling key. The error report ends it as its first step, whatever handler failed, so
// that nothing goes on scrolling behind the error box or after it. There is one pointer and
// one keyboard, so one press at a time.

// The control starts holding a press; cancel ends it without a further notification.
void beginPress(const void* control, std::function<void()> cancel);
// The control's press ended by itself (button or key released); nothing to cancel any more.
void endPress(const void* control);
// Cancels the press in progress, if any. Called by the error report before it tells the error.
void cancelPressInProgress() noexcept;
