#include "ZeroExit.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> guarded{false};

// Exit handlers run last registered first: this one, registered once the application object
// stands, runs before those of the libraries' statics, which it skips.
void endWithZero() {
    if (!guarded.load())
        return;
    // What exit would still have written out.
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

ZeroExitGuard::ZeroExitGuard() {
    // A write to the closed display would end the program by SIGPIPE before Qt sees the
    // broken connection; ignored, the write fails and Qt's exit follows. No child process
    // inherits it: the program starts none.
    std::signal(SIGPIPE, SIG_IGN);
    static const bool registered = std::atexit(endWithZero) == 0;
    guarded = registered;
}

ZeroExitGuard::~ZeroExitGuard() {
    guarded = false;
}
