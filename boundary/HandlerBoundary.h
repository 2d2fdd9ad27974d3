#pragma once

#include "Errors.h"

#include <QString>
#include <functional>
#include <utility>

// The one exception boundary. Every place that delivers an event to a handler (a connection,
// a timer tick, a slider notification, a call the engine posted) runs it through
// deliverEvent(), so an error ends its handler, reaches the error report once, and the program
// goes on. No exception may cross a Qt frame.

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

// A slot for Qt's connect() that delivers through the boundary, whatever the signal carries.
template <class Handler> auto boundarySlot(Handler handler) {
    return [handler = std::move(handler)](auto&&...) mutable { deliverEvent(handler); };
}
