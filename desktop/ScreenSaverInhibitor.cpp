#include "ScreenSaverInhibitor.h"

#include "BusHold.h"
#include "SessionBus.h"
#include "XScreenSaverSuspend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kReason = QStringLiteral("Playing a video");
// The portal's flag for the session going idle, which blanks and locks the screen.
constexpr uint kPortalInhibitIdle = 8;

// Running now, or started by the bus on the first call.
bool onTheBus(const QDBusConnection& bus, const QString& service) {
    if (bus.interface()->isServiceRegistered(service))
        return true;
    const QDBusReply<QStringList> activatable = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
    return activatable.isValid() && activatable.value().contains(service);
}

std::unique_ptr<BusHold> screenSaverHold(const QDBusConnection& bus) {
    QDBusMessage take =
        QDBusMessage::createMethodCall(kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       kScreenSaver, QStringLiteral("Inhibit"));
    take << QStringLiteral("Orvane") << kReason;
    return std::make_unique<BusHold>(bus, take, [](const QVariant& cookie) {
        QDBusMessage release = QDBusMessage::createMethodCall(
            kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver,
            QStringLiteral("UnInhibit"));
        release << cookie;
        return release;
    });
}

std::unique_ptr<BusHold> portalHold(const QDBusConnection& bus) {
    QDBusMessage take = QDBusMessage::createMethodCall(
        kPortal, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    // No parent window: the portal asks none for an idle inhibition.
    take << QString() << kPortalInhibitIdle << QVariantMap{{QStringLiteral("reason"), kReason}};
    return std::make_unique<BusHold>(bus, take, [](const QVariant& request) {
        return QDBusMessage::createMethodCall(kPortal, request.value<QDBusObjectPath>().path(),
                                              QStringLiteral("org.freedesktop.portal.Request"),
                                              QStringLiteral("Close"));
    });
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(const MediaDevice& device, QObject* parent)
    : QObject(parent)
    , device_(device) {
    connectToSessionBus();
    xSuspend_ = XScreenSaverSuspend::forThisDisplay();
    connect(&device_, &MediaDevice::modeChanged, this, &ScreenSaverInhibitor::follow);
    follow();
}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    // The holds let go before their connection closes.
    busHolds_.clear();
    if (!busName_.isEmpty())
        QDBusConnection::disconnectFromBus(busName_);
}

void ScreenSaverInhibitor::connectToSessionBus() {
    const std::optional<QString> address = sessionBusAddress();
    if (!address)
        return;
    // A connection of its own, named after this object, so that closing it touches no other.
    busName_ = QStringLiteral("orvane-screen-saver-%1").arg(quintptr(this), 0, 16);
    const QDBusConnection bus = QDBusConnection::connectToBus(*address, busName_);
    if (!bus.isConnected())
        return;
    if (onTheBus(bus, kScreenSaver))
        busHolds_.push_back(screenSaverHold(bus));
    if (onTheBus(bus, kPortal))
        busHolds_.push_back(portalHold(bus));
}

void ScreenSaverInhibitor::follow() {
    const bool playing = device_.mode() == MediaDevice::Mode::Playing;
    for (const auto& hold : busHolds_)
        hold->setHeld(playing);
    if (xSuspend_)
        xSuspend_->setSuspended(playing);
}
