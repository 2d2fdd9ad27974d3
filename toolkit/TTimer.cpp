#include "TTimer.h"

#include "HandlerBoundary.h"

TTimer::TTimer(int interval, QObject* parent)
    : QObject(parent) {
    timer_.setInterval(interval);
    timer_.setTimerType(Qt::PreciseTimer);
    // A tick that comes while a handler waits is held, and the ticks of the wait come as one.
    connect(&timer_, &QTimer::timeout, this, [this] {
        deliverOrHold(
            this,
            [this] {
                if (enabled_ && OnTimer)
                    OnTimer();
            },
            this);
    });
}

void TTimer::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (!enabled) {
        timer_.stop();
        return;
    }
    timer_.start();
    if (!timer_.isActive())
        throw EOutOfResources(QStringLiteral("Not enough timers available"));
}
