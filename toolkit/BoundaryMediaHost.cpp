/*
 * Adapts the MediaHost interface to the handler boundary: delivered calls go through
 * deliverOrHold, and a wait is a HandlerWait that lives as long as the object beginWait() returns.
 */
#include "BoundaryMediaHost.h"

#include "HandlerBoundary.h"
#include "HandlerWait.h"

#include <utility>

namespace {

class BoundaryWait final : public MediaHost::Wait {
public:
    void answerUntil(std::chrono::steady_clock::time_point deadline) override {
        wait_.answerUntil(deadline);
    }

private:
    HandlerWait wait_;
};

class BoundaryHost final : public MediaHost {
public:
    void deliver(QObject* context, std::function<void()> call, const void* once) override {
        deliverOrHold(context, std::move(call), once);
    }
    std::unique_ptr<Wait> beginWait() override { return std::make_unique<BoundaryWait>(); }
};

} // namespace

MediaHost& boundaryMediaHost() {
    // Built on the first call; callers share the one object.
    static BoundaryHost host;
    return host;
}
