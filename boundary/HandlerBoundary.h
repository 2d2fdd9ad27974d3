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

// Hands the exception being handled to the reporter; only called from inside a catch block.
void reportCurrentError() noexcept;

template <class Handler> void deliverEvent(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        reportCurrentError();
    }
}

// A slot for Qt's connect() that delivers through the boundary, whatever the signal carries.
template <class Handler> auto boundarySlot(Handler handler) {
    return [handler = std::move(handler)](auto&&...) mutable { deliverEvent(handler); };
}
