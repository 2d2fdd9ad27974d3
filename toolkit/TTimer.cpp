#include "TTimer.h"

#include "HandlerBoundary.h"

TTimer::TTimer(int interval, QObject* parent)
    : QObject(parent) {
    timer_.setInterval(interval);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, boundarySlot([this] {
        if (OnTimer)
            OnTimer();
    }));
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
