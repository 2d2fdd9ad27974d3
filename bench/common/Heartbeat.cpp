/*
 * Measures how long the event loop stalls by keeping the longest time between two ticks; start
 * clears the record, and stop closes it and returns it in milliseconds.
 */
#include "Heartbeat.h"

using Clock = std::chrono::steady_clock;

Heartbeat::Heartbeat(QObject* parent)
    : QObject(parent) {
    timer_.setInterval(1);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    });
}

void Heartbeat::start() {
    longest_ = {};
    last_ = Clock::now();
    timer_.start();
}

double Heartbeat::stop() {
    timer_.stop();
    // The gap still open at this moment counts too: a loop blocked right up to this call has had
    // no tick to record it.
    longest_ = std::max(longest_, Clock::now() - last_);
    return std::chrono::duration<double, std::milli>(longest_).count();
}
