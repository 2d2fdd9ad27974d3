#include "HandlerBoundary.h"

#include "HandlerWait.h"
#include "PressInProgress.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <new>

namespace {

ErrorReporter& reporter() {
    static ErrorReporter current;
    return current;
}

QString currentErrorMessage() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

struct Held {
    QPointer<QObject> context;
    std::function<void()> handler;
    const void* once = nullptr;
};

// The handlers' waits and what they hold; the UI thread's alone.
struct Waits {
    int waiting = 0;
    std::uint64_t ended = 0;
    QList<Held> held;
    bool releasePosted = false;
};

Waits& waits() {
    static Waits state;
    return state;
}

void runHeld() {
    Waits& state = waits();
    state.releasePosted = false;
    // One at a time: a held handler may wait itself, and what it holds goes after the rest.
    while (!state.held.isEmpty() && state.waiting == 0) {
        const Held next = state.held.takeFirst();
        if (next.context)
            deliverEvent(next.handler);
    }
}

// The held handlers run from the event loop, as events of their own, not inside whatever
// ended the wait.
void release() {
    Waits& state = waits();
    if (state.waiting > 0 || state.held.isEmpty() || state.releasePosted)
        return;
    state.releasePosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &runHeld, Qt::QueuedConnection);
}

} // namespace

ErrorReporter setErrorReporter(ErrorReporter next) {
    return std::exchange(reporter(), std::move(next));
}

void reportCurrentError() noexcept {
    // A press still held would otherwise keep scrolling behind the box and after it.
    cancelPressInProgress();
    try {
        const QString message = currentErrorMessage();
        if (reporter())
            reporter()(message);
    } catch (...) {
        // The report itself failed (no memory for the box): nothing more can be told.
    }
}

bool handlerWaits() noexcept {
    return waits().waiting > 0;
}

std::uint64_t handlerWaitsEnded() noexcept {
    return waits().ended;
}

void deliverOrHold(QObject* context, std::function<void()> handler, const void* once) {
    Waits& state = waits();
    // Matched with its context, so that a gone object's leftovers never stand in for a new one
    // at the same address.
    const auto same = [&](const Held& held) {
        return once && held.once == once && held.context == context;
    };
    if (state.waiting == 0) {
        // One held of the same kind would only repeat this one.
        state.held.removeIf(same);
        deliverEvent(handler);
        return;
    }
    // The later one takes the held one's place: it knows what has changed since.
    const auto held = std::find_if(state.held.begin(), state.held.end(), same);
    if (held != state.held.end())
        held->handler = std::move(handler);
    else
        state.held.append({context, std::move(handler), once});
}

HandlerWait::HandlerWait() {
    ++waits().waiting;
    alarm_.setSingleShot(true);
    alarm_.setTimerType(Qt::PreciseTimer);
}

HandlerWait::~HandlerWait() {
    --waits().waiting;
    ++waits().ended;
    release();
}

void HandlerWait::answerUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return;
    // Only wakes the loop at the deadline.
    alarm_.start(left);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
    alarm_.stop();
}
