#include "HandlerBoundary.h"

#include "PressInProgress.h"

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
