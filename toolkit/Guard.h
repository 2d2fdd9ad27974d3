#pragma once

#include "Errors.h"

#include <QString>
#include <exception>
#include <utility>

// Hands an error that ended a handler to the application's error report (one box).
void reportHandlerError(const QString& message);

// The one exception boundary: every event handler runs through it, so an error ends its
// handler, shows one error box, and the program goes on. No exception may cross a Qt frame.
template <class Handler> void guarded(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const Exception& e) {
        reportHandlerError(e.message());
    } catch (const std::bad_alloc&) {
        reportHandlerError(QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        reportHandlerError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportHandlerError(QStringLiteral("Unknown error"));
    }
}

// Wraps a handler for Qt's connect(): the slot that Qt calls never throws.
template <class Handler> auto guard(Handler handler) {
    return [handler = std::move(handler)](auto&&...) mutable { guarded(handler); };
}
