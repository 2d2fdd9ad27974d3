/*
 * Runs a command to its end, gathering its output first and its exit status and resource usage
 * after.
 */
#include "Measure.h"

#include "Spawn.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

Run measure(const std::vector<std::string>& command) {
    int output = -1;
    const pid_t pid = spawn(command, {}, &output);
    if (pid < 0)
        return {};
    Run run;
    char buffer[256];
    // Reads until end of file before waiting, since a child blocked on a full pipe would never
    // exit.
    for (ssize_t n; (n = read(output, buffer, sizeof buffer)) > 0;)
        run.output += QString::fromLocal8Bit(buffer, n);
    close(output);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Linux gives ru_maxrss in KiB.
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return run;
}
