#pragma once

#include <QEventLoop>
#include <chrono>
#include <optional>

class TForm1;

// Seeks the main window as its slider does, through the scroll notification, and times it to
// the first paint of the panel with the video on top that follows.
class FormSeek {
public:
    explicit FormSeek(TForm1& form);
    ~FormSeek();
    FormSeek(const FormSeek&) = delete;
    FormSeek& operator=(const FormSeek&) = delete;

    // Milliseconds to the sought frame's paint; negative when none came in time.
    double scrollTo(int position);

private:
    TForm1& form_;
    bool armed_ = false;
    std::optional<std::chrono::steady_clock::time_point> painted_;
    QEventLoop* waiting_ = nullptr;
};
