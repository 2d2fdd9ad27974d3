#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Ends the test program with a message when the code it guards has not returned in time. A
// wait without a bound would otherwise hold the test until CTest's timeout, which names
// nothing; this names what did not return and how long it was given.
//   { Deadline guard(5s, "the inhibitor's end on a frozen bus"); inhibitor.reset(); }
class Deadline {
public:
    Deadline(std::chrono::milliseconds bound, std::string what);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable returned_;
    bool done_ = false;
    std::thread watch_;
};
