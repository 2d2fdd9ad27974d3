#include "Deadline.h"

#include <cstdio>
#include <cstdlib>

Deadline::Deadline(std::chrono::milliseconds bound, std::string what)
    : watch_([this, bound, what = std::move(what)] {
        std::unique_lock lock(mutex_);
        if (returned_.wait_for(lock, bound, [this] { return done_; }))
            return;
        // The guarded call still runs on the test's thread, so QTest cannot report it: the
        // message goes out as QTest's own failures do, and the program ends at once.
        std::fprintf(stderr, "FAIL!  : %s did not return within %lld ms\n", what.c_str(),
                     static_cast<long long>(bound.count()));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }) {}

Deadline::~Deadline() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    returned_.notify_one();
    watch_.join();
}
