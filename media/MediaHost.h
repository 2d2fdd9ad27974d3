#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

// What the window gives a media device for the two things the device cannot decide itself:
// how a call the engine posted to the UI thread runs as a handler (and how an error in it is
// told), and how a command waiting for the engine keeps the window answering. The device
// drives the engine; the window's rules stay the window's.
class MediaHost {
public:
    // A command's wait for the engine (a file opening, a seek): the window keeps answering and
    // no other handler runs until it goes.
    class Wait {
    public:
        virtual ~Wait() = default;
        // Runs the event loop once: returns when something has come (an event, a call posted
        // from another thread) or at the deadline.
        virtual void answerUntil(std::chrono::steady_clock::time_point deadline) = 0;
    };

    virtual ~MediaHost() = default;

    // Runs the call on the UI thread as a handler of its own, now or once every wait is over;
    // the calls of one context and `once` that wait come as one, the last of them.
    virtual void deliver(QObject* context, std::function<void()> call, const void* once) = 0;
    virtual std::unique_ptr<Wait> beginWait() = 0;
};
