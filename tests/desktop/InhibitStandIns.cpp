#include "InhibitStandIns.h"

#include "SessionBus.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace {

// A request of the portal, as a client sees it: an object it can close.
class RequestStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    RequestStandIn(QDBusConnection bus, QString path, InhibitLog& log, QObject* parent)
        : QObject(parent)
        , bus_(std::move(bus))
        , path_(std::move(path))
        , log_(log) {}

public slots:
    void Close() {
        log_.add(QStringLiteral("give"));
        log_.adjustHeld(-1);
        bus_.unregisterObject(path_);
        deleteLater();
    }

private:
    QDBusConnection bus_;
    const QString path_;
    InhibitLog& log_;
};

} // namespace

void InhibitLog::add(const QString& entry) {
    QMutexLocker lock(&mutex_);
    entries_.append(entry);
}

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

uint ScreenSaverStandIn::Inhibit(const QString& application, const QString& reason) {
    log_.add(application.isEmpty() || reason.isEmpty() ? QStringLiteral("take unnamed")
                                                       : QStringLiteral("take"));
    log_.adjustHeld(1);
    cookies_.insert(next_);
    return next_++;
}

void ScreenSaverStandIn::UnInhibit(uint cookie) {
    if (!cookies_.remove(cookie)) {
        log_.add(QStringLiteral("give ?"));
        return;
    }
    log_.add(QStringLiteral("give"));
    log_.adjustHeld(-1);
}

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
    auto* request = new RequestStandIn(bus_, path, log_, this);
    bus_.registerObject(path, request, QDBusConnection::ExportAllSlots);
    return QDBusObjectPath(path);
}

InhibitServices::InhibitServices(int services) {
    const std::optional<QString> address = sessionBusAddress();
    if (!address)
        return;
    thread_.start();
    home_ = new QObject;
    home_->moveToThread(&thread_);
    name_ = QStringLiteral("inhibit-stand-ins");
    // Built on their thread, so that the bus calls them there.
    QMetaObject::invokeMethod(
        home_,
        [this, services, address] {
            QDBusConnection bus = QDBusConnection::connectToBus(*address, name_);
            bool ok = bus.isConnected();
            if (services & ScreenSaver) {
                auto* service = new ScreenSaverStandIn(screenSaver);
                service->setParent(home_);
                ok = ok &&
                     bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), service,
                                        QDBusConnection::ExportAllSlots) &&
                     bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
            }
            if (services & Portal) {
                auto* service = new PortalStandIn(bus, portal);
                service->setParent(home_);
                ok = ok &&
                     bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), service,
                                        QDBusConnection::ExportAllSlots) &&
                     bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
            }
            registered_ = ok;
        },
        Qt::BlockingQueuedConnection);
}

InhibitServices::~InhibitServices() {
    if (!home_)
        return;
    QMetaObject::invokeMethod(
        home_,
        [this] {
            QDBusConnection::disconnectFromBus(name_);
            delete home_;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

#include "InhibitStandIns.moc"
