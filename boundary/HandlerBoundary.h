#pragma once

#include "Errors.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>

// The one exception boundary. Every place that delivers an event to a handler (a connection,
// a timer tick, a slider notification, a call the engine posted) runs it through
// deliverEvent(), so an error ends its handler, reaches the error report once, and the program
// goes on. No exception may cross a Qt frame.
//
// No handler runs inside another. A handler that waits for the media engine keeps the event
// loop running meanwhile (HandlerWait.h), so the window keeps answering; what that loop brings
// for a handler goes through deliverOrHold() and waits until the wait is over.

using ErrorReporter = std::function<void(const QString& message)>;

// Where reported errors go: the application's error box, or whatever a test sets. Returns the
// reporter it replaces.
ErrorReporter setErrorReporter(ErrorReporter reporter);

// The error report: cancels the press in progress (PressInProgress.h), then hands the exception
// being handled to the reporter. Only called from inside a catch block.
void reportCurrentError() noexcept;

// Runs the handler. True when it ran to its end; false when an error ended it, which has then
// been reported.
template <class Handler> bool deliverEvent(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (...) {
        reportCurrentError();
        return false;
    }
}

// True while a handler waits with the event loop running.
bool handlerWaits() noexcept;
// How many such waits have ended so far: the input they held comes right after each.
std::uint64_t handlerWaitsEnded() noexcept;

// Delivers the handler now or, while a handler waits, from the event loop once the wait is
// over, in the order they came. A held handler whose context has gone by then is dropped. Those
// of one context and `once` come as one, the last of them: the ticks of one timer, as after a
// busy loop, and the calls an engine posted; one that comes before the held one has run takes
// its place.
void deliverOrHold(QObject* context, std::function<void()> handler, const void* once = nullptr);

// A slot for Qt's connect() that delivers through the boundary, whatever the signal carries;
// `context` is the connection's own.
template <class Handler> auto boundarySlot(QObject* context, Handler handler) {
    return [context, handler = std::move(handler)](auto&&...) { deliverOrHold(context, handler); };
}
