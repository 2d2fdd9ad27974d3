#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// A repeating timer whose handler runs inside the exception boundary: an error is reported
// and the timer keeps ticking.
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(int interval, QObject* parent = nullptr);

    bool Enabled() const { return enabled_; }
    // Enabling a running timer changes nothing, so its tick rhythm is kept. Throws
    // EOutOfResources when the system gives no timer; it still counts as enabled then.
    void setEnabled(bool enabled);

    std::function<void()> OnTimer;

private:
    QTimer timer_;
    bool enabled_ = false;
};
