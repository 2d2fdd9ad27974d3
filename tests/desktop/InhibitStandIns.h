#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

class QDBusServiceWatcher;

// What the stand-in services saw, in order, shared with the thread they answer on: "take" for
// an inhibition, "give" for the release of one they handed out, "give ?" for a release of a
// token they never gave, "drop" for one they let go because its holder left the bus.
class InhibitLog {
public:
    void add(const QString& entry);
    QStringList entries() const;
    int held() const;
    void adjustHeld(int by);

private:
    mutable QMutex mutex_;
    QStringList entries_;
    int held_ = 0;
};

// Tells when a client that holds something leaves the bus, as the desktops' services watch
// their holders: what a program held when it ended, or crashed, is let go.
class HolderWatch : public QObject {
    Q_OBJECT
public:
    explicit HolderWatch(QDBusConnection bus, QObject* parent);

    // Watches the sender; reports at once if it has already gone.
    void watch(const QString& sender);

signals:
    void left(const QString& sender);

private:
    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_;
};

// The screen saver service as desktops offer it: Inhibit hands out a cookie, UnInhibit takes it.
class ScreenSaverStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    ScreenSaverStandIn(QDBusConnection bus, InhibitLog& log);

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    void holderLeft(const QString& sender);

    InhibitLog& log_;
    HolderWatch* holders_;
    // Each cookie handed out and not yet given back, with its holder.
    QHash<uint, QString> cookies_;
    uint next_ = 1;
};

// The desktop portal's Inhibit: each inhibition is a request object, closed to let go.
class PortalStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    PortalStandIn(QDBusConnection bus, InhibitLog& log);

public slots:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options);

private:
    QDBusConnection bus_;
    InhibitLog& log_;
    HolderWatch* holders_;
    int next_ = 1;
};

// The services on the private session bus, answering on a thread of their own so that a
// release that waits for its answer gets one.
class InhibitServices {
public:
    enum Service { ScreenSaver = 1, Portal = 2 };

    // Registers the named services; registered() tells whether that worked.
    explicit InhibitServices(int services);
    ~InhibitServices();
    InhibitServices(const InhibitServices&) = delete;
    InhibitServices& operator=(const InhibitServices&) = delete;

    bool registered() const { return registered_; }
    // Returns once the services have taken in all the bus had for them when called (what a
    // client that has gone left on its way included), and the bus has passed on all they
    // answered before: a call to them through the bus, twice, so that the daemon has read
    // every client it had something from. False when the bus did not answer.
    bool caughtUp();
    InhibitLog screenSaver;
    InhibitLog portal;

private:
    QThread thread_;
    QObject* home_ = nullptr;
    QString name_;
    QString uniqueName_;
    QStringList serviceNames_;
    bool registered_ = false;
};
