/*
 * Plays the screen saver and portal inhibit services on a D-Bus session bus and records what
 * clients ask of them. InhibitServices builds the objects on a worker thread, on a named
 * connection of their own; a call from the bus is handled there and goes into that service's
 * InhibitLog, which the test's thread reads under the same mutex. Each taker's bus name goes to a
 * HolderWatch, whose left signal turns what that client still holds into "drop" entries. Teardown
 * runs on the worker thread too, before that thread is stopped.
 */
#include "InhibitStandIns.h"

#include "SessionBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QMetaObject>
#include <QMutexLocker>
#include <utility>

namespace {

const QString kPingPath = QStringLiteral("/io/github/orvane/Test/StandIns");
const QString kPingInterface = QStringLiteral("io.github.orvane.Test.StandIns");

// Answers on the services' thread, after everything the bus brought them before.
class PingStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.orvane.Test.StandIns")
public:
    using QObject::QObject;

public slots:
    void Ping() {}
};

// A request of the portal, as a client sees it: an object it can close.
class RequestStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    RequestStandIn(QDBusConnection bus, QString path, QString holder, InhibitLog& log,
                   HolderWatch* holders, QObject* parent)
        : QObject(parent)
        , bus_(std::move(bus))
        , path_(std::move(path))
        , holder_(std::move(holder))
        , log_(log) {
        // The watch is shared by all requests of the portal, so each one picks out its own holder.
        // With this as the context, the connection ends with the request.
        connect(holders, &HolderWatch::left, this, [this](const QString& sender) {
            if (sender == holder_)
                end(QStringLiteral("drop"));
        });
    }

public slots:
    void Close() { end(QStringLiteral("give")); }

private:
    // Close and the holder's leaving both end here, and the flag lets only the first count:
    // deleteLater keeps the object alive until the event loop runs again, so a second one can
    // still arrive.
    void end(const QString& entry) {
        if (ended_)
            return;
        ended_ = true;
        log_.add(entry);
        log_.adjustHeld(-1);
        bus_.unregisterObject(path_);
        // Deferred because this runs inside a slot or signal handler of the object itself.
        deleteLater();
    }

    QDBusConnection bus_;
    const QString path_;
    const QString holder_;
    InhibitLog& log_;
    bool ended_ = false;
};

} // namespace

void InhibitLog::add(const QString& entry) {
    QMutexLocker lock(&mutex_);
    entries_.append(entry);
}

// Hands out a copy made under the lock, so the caller can compare it while the services go on
// adding.
QStringList InhibitLog::entries() const {
    QMutexLocker lock(&mutex_);
    return entries_;
}

int InhibitLog::held() const {
    QMutexLocker lock(&mutex_);
    return held_;
}

void InhibitLog::adjustHeld(int by) {
    QMutexLocker lock(&mutex_);
    held_ += by;
}

HolderWatch::HolderWatch(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
    , watcher_(new QDBusServiceWatcher(this)) {
    watcher_->setConnection(bus);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
        // The bus never gives a unique name out twice, so this watch has nothing more to tell.
        watcher_->removeWatchedService(name);
        emit left(name);
    });
}

void HolderWatch::watch(const QString& sender) {
    // A client that takes several times is watched once; one left signal then stands for
    // everything it holds.
    if (watcher_->watchedServices().contains(sender))
        return;
    // Watch first, ask second: the other way round, a holder leaving between the two would go
    // unnoticed.
    watcher_->addWatchedService(sender);
    // The bus has the watch by the time it answers this: a holder that left before is told now.
    if (!bus_.interface()->isServiceRegistered(sender).value()) {
        watcher_->removeWatchedService(sender);
        // Queued, so that listeners run after the Inhibit that called watch has returned, not in
        // the middle of it.
        QMetaObject::invokeMethod(
            this, [this, sender] { emit left(sender); }, Qt::QueuedConnection);
    }
}

ScreenSaverStandIn::ScreenSaverStandIn(QDBusConnection bus, InhibitLog& log)
    : log_(log)
    , holders_(new HolderWatch(std::move(bus), this)) {
    connect(holders_, &HolderWatch::left, this, &ScreenSaverStandIn::holderLeft);
}

uint ScreenSaverStandIn::Inhibit(const QString& application, const QString& reason) {
    // A take without an application or a reason is granted and counted all the same, but its entry
    // no longer equals "take".
    log_.add(application.isEmpty() || reason.isEmpty() ? QStringLiteral("take unnamed")
                                                       : QStringLiteral("take"));
    log_.adjustHeld(1);
    // The caller's name is known only while a call from the bus is being handled, so this slot
    // works only when called that way.
    cookies_.insert(next_, message().service());
    holders_->watch(message().service());
    return next_++;
}

void ScreenSaverStandIn::UnInhibit(uint cookie) {
    // Nothing is removed for a cookie that was never handed out or is already back: the entry
    // tells, and the held count stays as it is.
    if (!cookies_.remove(cookie)) {
        log_.add(QStringLiteral("give ?"));
        return;
    }
    log_.add(QStringLiteral("give"));
    log_.adjustHeld(-1);
}

// One entry for each cookie: a client that leaves with cookies 1 and 3 adds "drop" twice and
// lowers the count by 2. Erasing gives the next position, so only the skipped ones step forward.
void ScreenSaverStandIn::holderLeft(const QString& sender) {
    for (auto cookie = cookies_.begin(); cookie != cookies_.end();) {
        if (cookie.value() != sender) {
            ++cookie;
            continue;
        }
        log_.add(QStringLiteral("drop"));
        log_.adjustHeld(-1);
        cookie = cookies_.erase(cookie);
    }
}

// The connection is copied into bus_ before holders_ moves it away. Members are initialised in the
// order the class declares them, so bus_ has to stay ahead of holders_ there.
PortalStandIn::PortalStandIn(QDBusConnection bus, InhibitLog& log)
    : bus_(bus)
    , log_(log)
    , holders_(new HolderWatch(std::move(bus), this)) {}

// The entry is "take" only with bit 8 set and a reason given: flags 12 pass, flags 4 read "take
// idle?". Either way the caller gets a request and the count goes up.
QDBusObjectPath PortalStandIn::Inhibit(const QString& window, uint flags,
                                       const QVariantMap& options) {
    Q_UNUSED(window);
    // Idle is the flag that keeps the screen on.
    log_.add(flags & 8 && options.contains(QStringLiteral("reason"))
                 ? QStringLiteral("take")
                 : QStringLiteral("take idle?"));
    log_.adjustHeld(1);
    const QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/test/t%1").arg(next_++);
    auto* request = new RequestStandIn(bus_, path, message().service(), log_, holders_, this);
    // Exported before the path is returned, so the client can close the request as soon as it
    // knows of it. The counter keeps the paths apart: t1, t2 and so on.
    bus_.registerObject(path, request, QDBusConnection::ExportAllSlots);
    holders_->watch(message().service());
    return QDBusObjectPath(path);
}

InhibitServices::InhibitServices(int services) {
    // Without an address no thread starts and home_ stays null, which the destructor checks;
    // registered_ stays false, which caughtUp checks.
    const std::optional<QString> address = sessionBusAddress();
    if (!address)
        return;
    thread_.start();
    // Made without a parent, as an object that has one cannot move to another thread. The ping and
    // service objects become its children and are deleted with it.
    home_ = new QObject;
    home_->moveToThread(&thread_);
    name_ = QStringLiteral("inhibit-stand-ins");
    // Built on their thread, so that the bus calls them there.
    QMetaObject::invokeMethod(
        home_,
        [this, services, address] {
            QDBusConnection bus = QDBusConnection::connectToBus(*address, name_);
            bool ok = bus.isConnected() && bus.registerObject(kPingPath, new PingStandIn(home_),
                                                              QDBusConnection::ExportAllSlots);
            uniqueName_ = bus.baseService();
            if (services & ScreenSaver) {
                auto* service = new ScreenSaverStandIn(bus, screenSaver);
                service->setParent(home_);
                // The object goes up before the name, so a client that finds the name finds the
                // object too. After a failure the rest is skipped and ok stays false.
                ok = ok &&
                     bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), service,
                                        QDBusConnection::ExportAllSlots) &&
                     bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
                serviceNames_.append(QStringLiteral("org.freedesktop.ScreenSaver"));
            }
            if (services & Portal) {
                auto* service = new PortalStandIn(bus, portal);
                service->setParent(home_);
                ok = ok &&
                     bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), service,
                                        QDBusConnection::ExportAllSlots) &&
                     bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
                serviceNames_.append(QStringLiteral("org.freedesktop.portal.Desktop"));
            }
            // Written on the services' thread; the blocking call makes it visible to the maker
            // before the constructor returns.
            registered_ = ok;
        },
        Qt::BlockingQueuedConnection);
}

bool InhibitServices::caughtUp() {
    const std::optional<QString> address = sessionBusAddress();
    if (!address || !registered_)
        return false;
    // Through a connection of its own: Qt answers a call to its own connection without the bus.
    const QString name = QStringLiteral("inhibit-stand-ins-caller");
    bool answered = true;
    {
        // In a scope of its own, so that this handle is gone before the connection is closed by
        // name below.
        QDBusConnection caller = QDBusConnection::connectToBus(*address, name);
        for (int round = 0; round < 2 && answered; ++round) {
            answered = caller
                           .call(QDBusMessage::createMethodCall(
                               uniqueName_, kPingPath, kPingInterface, QStringLiteral("Ping")))
                           .type() == QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return answered;
}

InhibitServices::~InhibitServices() {
    if (!home_)
        return;
    QMetaObject::invokeMethod(
        home_,
        [this] {
            // Given back before the connection goes: the daemon may see a closed connection
            // only after the next services have asked for the names.
            QDBusConnection bus(name_);
            for (const QString& service : std::as_const(serviceNames_))
                bus.unregisterService(service);
            QDBusConnection::disconnectFromBus(name_);
            // Deleted on the thread it lives on, after its connection has closed.
            delete home_;
        },
        Qt::BlockingQueuedConnection);
    // A QThread must not be destroyed while it runs, so its end is waited for.
    thread_.quit();
    thread_.wait();
}

#include "InhibitStandIns.moc"
