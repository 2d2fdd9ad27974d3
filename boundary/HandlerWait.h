#pragma once

#include <QTimer>
#include <chrono>

// A handler's wait for the media engine (a file opening, a seek) that keeps the window
// answering: the event loop runs for everything but the user's input, which the platform keeps
// until the loop runs for it again once the wait is over. The window repaints and answers the
// window manager meanwhile; no handler runs (deliverOrHold in HandlerBoundary.h holds them).
class HandlerWait {
public:
    HandlerWait();
    ~HandlerWait();
    HandlerWait(const HandlerWait&) = delete;
    HandlerWait& operator=(const HandlerWait&) = delete;

    // Runs the event loop once: returns when something has come (an event, a call posted from
    // another thread) or at the deadline.
    void answerUntil(std::chrono::steady_clock::time_point deadline);

private:
    QTimer alarm_;
};
