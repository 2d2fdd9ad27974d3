#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

// What the stand-in services saw, in order, shared with the thread they answer on: "take" for
// an inhibition, "give" for the release of one they handed out, "give ?" for a release of a
// token they never gave.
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

// The screen saver service as desktops offer it: Inhibit hands out a cookie, UnInhibit takes it.
class ScreenSaverStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit ScreenSaverStandIn(InhibitLog& log)
        : log_(log) {}

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    InhibitLog& log_;
    QSet<uint> cookies_;
    uint next_ = 1;
};

// The desktop portal's Inhibit: each inhibition is a request object, closed to let go.
class PortalStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    PortalStandIn(QDBusConnection bus, InhibitLog& log)
        : bus_(std::move(bus))
        , log_(log) {}

public slots:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options);

private:
    QDBusConnection bus_;
    InhibitLog& log_;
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
    InhibitLog screenSaver;
    InhibitLog portal;

private:
    QThread thread_;
    QObject* home_ = nullptr;
    QString name_;
    bool registered_ = false;
};
