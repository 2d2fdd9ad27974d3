#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct DBusMessage;

// One inhibition held through a service on the session bus, on a thread of its own with a
// connection of its own, so that nothing the bus does (a daemon slow to answer, wedged or
// stopped) holds up the caller: ask() only notes what is wanted. The thread connects, asks
// whether the service is there, then takes and lets go as asked, in order, waiting for each
// answer; what is asked while a take waits for its answer counts by the newest only.
class BusHold {
public:
    // The call that takes the inhibition; the one that lets go of what the take answered, or
    // null where the answer names nothing to let go of.
    using Take = std::function<DBusMessage*()>;
    using Release = std::function<DBusMessage*(DBusMessage* answer)>;

    BusHold(const QString& address, std::string service, Take take, Release release);
    // Waits for nothing: a thread still talking to the bus (see waitUntilFinished) is left to
    // finish by itself, or to end with the program, whose connection the service then sees
    // close, and lets go of what it held for it.
    ~BusHold();
    BusHold(const BusHold&) = delete;
    BusHold& operator=(const BusHold&) = delete;

    // Whether to hold, as it changed since the last call, oldest first: the changes of one
    // call reach the thread together, so that an answer cannot come between them.
    void ask(const std::vector<bool>& held);
    // Lets go and ends the thread once that is done, skipping what was asked before and has
    // not been done yet; returns at once.
    void finish();
    // True once the thread has let go and ended; false when the deadline came first.
    bool waitUntilFinished(std::chrono::steady_clock::time_point deadline);

private:
    struct Shared;

    static void serve(const std::shared_ptr<Shared>& shared, const std::string& address,
                      const std::string& service, const Take& take, const Release& release);

    const std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
