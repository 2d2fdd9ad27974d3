#include "BusHold.h"

#include <QDBusPendingCallWatcher>

namespace {

// A service that has not answered by then is given up, also when the program ends.
constexpr int kCallTimeoutMs = 3000;

} // namespace

BusHold::BusHold(QDBusConnection bus, QDBusMessage take, Release release, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , take_(std::move(take))
    , release_(std::move(release)) {}

BusHold::~BusHold() {
    wanted_ = false;
    if (takeCall_) {
        takeCall_->waitForFinished();
        // The watcher reports by itself as it finishes; where it did not, its answer is read here.
        if (takeCall_)
            taken(takeCall_);
    }
    giveBack();
    const QList<QDBusPendingCallWatcher*> releases = findChildren<QDBusPendingCallWatcher*>();
    for (QDBusPendingCallWatcher* release : releases)
        release->waitForFinished();
}

void BusHold::setHeld(bool held) {
    wanted_ = held;
    if (!held) {
        giveBack();
        return;
    }
    if (token_ || takeCall_)
        return;
    takeCall_ = new QDBusPendingCallWatcher(bus_.asyncCall(take_, kCallTimeoutMs), this);
    connect(takeCall_, &QDBusPendingCallWatcher::finished, this, &BusHold::taken);
}

void BusHold::taken(QDBusPendingCallWatcher* call) {
    takeCall_ = nullptr;
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    token_ = reply.arguments().constFirst();
    if (!wanted_)
        giveBack();
}

void BusHold::giveBack() {
    if (!token_)
        return;
    auto* call =
        new QDBusPendingCallWatcher(bus_.asyncCall(release_(*token_), kCallTimeoutMs), this);
    token_.reset();
    connect(call, &QDBusPendingCallWatcher::finished, call, &QObject::deleteLater);
}
