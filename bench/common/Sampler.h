#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// What a program did between the "start" and "stop" lines it writes on its stdout: its CPU
// seconds with the X server's share beside them, its peak memory, and what it printed after
// "stop".
struct Sample {
    bool ok = false;
    double cpuSeconds = 0;
    double xServerSeconds = 0;
    double peakMiB = 0;
    // The longest a _NET_WM_PING to the window the command named at its start went unanswered
    // over the span, pinged from this process 100 ms after each answer; negative where it
    // named none.
    double longestUnansweredMs = -1;
    QStringList report;

    double totalSeconds() const { return cpuSeconds + xServerSeconds; }
};

// Runs the command with these extra environment entries ("NAME=value") until it has written
// "stop" or the bound in seconds has passed, measuring from its "start" line on ("start WINDOW"
// also pings that X window); the X server is the process named by ORVANE_XSERVER_PID, when
// set, or the display server given (a Wayland compositor).
Sample sampleBetweenMarks(const std::vector<std::string>& command,
                          const std::vector<std::string>& environment, double boundSeconds,
                          std::optional<pid_t> server = std::nullopt);
