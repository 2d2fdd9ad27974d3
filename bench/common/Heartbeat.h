#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

// A 1 ms timer on the UI thread: the longest gap between its ticks is the longest time the
// event loop was kept from running.
class Heartbeat : public QObject {
    Q_OBJECT
public:
    explicit Heartbeat(QObject* parent = nullptr);

    void start();
    // The longest gap since start, in milliseconds.
    double stop();

private:
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    std::chrono::steady_clock::duration longest_{};
};
