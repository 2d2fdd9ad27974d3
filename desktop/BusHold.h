#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariant>
#include <functional>
#include <optional>

class QDBusPendingCallWatcher;

// One inhibition held through a service on the bus: a call takes it and answers with a token
// (a cookie, a request's path), a second call with that token lets it go. Taken and let go
// without waiting, so a slow service never holds up the window; a token that arrives after the
// hold was let go is given back at once.
class BusHold : public QObject {
    Q_OBJECT
public:
    using Release = std::function<QDBusMessage(const QVariant& token)>;

    BusHold(QDBusConnection bus, QDBusMessage take, Release release, QObject* parent = nullptr);
    // Lets go and waits until the service has the calls still on their way, so that nothing
    // stays held once the program has ended.
    ~BusHold() override;

    void setHeld(bool held);

private:
    void taken(QDBusPendingCallWatcher* call);
    void giveBack();

    QDBusConnection bus_;
    const QDBusMessage take_;
    const Release release_;
    bool wanted_ = false;
    QDBusPendingCallWatcher* takeCall_ = nullptr;
    std::optional<QVariant> token_;
};
