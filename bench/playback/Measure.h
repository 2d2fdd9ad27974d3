#pragma once

#include <QString>
#include <string>
#include <vector>

struct Run {
    double cpuSeconds = 0;
    double peakMiB = 0;
    QString output;
    bool ok = false;
};

// Runs a program to its end and takes its CPU time and peak memory from the kernel.
Run measure(const std::vector<std::string>& command);
