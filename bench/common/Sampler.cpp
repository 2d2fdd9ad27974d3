/*
 * Measures a command from outside, through /proc and the lines it writes to a pipe. The CPU
 * figures are differences between two running totals, read when the start and stop lines arrive,
 * so a delay in reading a line moves the span. The loop ends at the stop line, at the end of the
 * output or at the deadline; only the first sets ok, and the child is killed and reaped in each
 * case.
 */
#include "Sampler.h"

#include "Spawn.h"
#include "WindowProbe.h"

#include <QFile>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kBetweenPings{100};

// utime + stime of a process, from /proc.
double cpuSecondsOf(pid_t pid) {
    // An unknown or vanished process reads as 0 seconds, so a run without a known display server
    // needs no special case.
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    // The command name may hold spaces; the fields after it are plain.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The state letter is index 0 after the name, which puts utime, the 14th field of the whole
    // line, at 11 and stime at 12. With 100 ticks a second, 250 ticks make 2.5 s.
    const double ticks = double(fields.value(11).toLongLong() + fields.value(12).toLongLong());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The kernel's high-water mark of resident memory, in kB: 204800 gives 200 MiB. It covers the
// process's life so far, start-up included, not the span alone.
double peakMiBOf(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

pid_t xServer() {
    const char* text = std::getenv("ORVANE_XSERVER_PID");
    return text ? pid_t(std::atoi(text)) : 0;
}

} // namespace

Sample sampleBetweenMarks(const std::vector<std::string>& command,
                          const std::vector<std::string>& environment, double boundSeconds,
                          std::optional<pid_t> server) {
    using Clock = std::chrono::steady_clock;
    Sample sample;
    int output = -1;
    const pid_t pid = spawn(command, environment, &output);
    if (pid < 0)
        return sample;
    const pid_t x = server.value_or(xServer());
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(int(boundSeconds * 1000));
    QByteArray pending;
    double cpuAtStart = -1;
    double xAtStart = 0;
    std::unique_ptr<WindowProbe> probe;
    bool stopped = false;
    while (!stopped && Clock::now() < deadline) {
        // The short wait lets the loop look at the deadline again while the command is silent.
        pollfd fd{output, POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(output, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // A read may end in the middle of a line, so the unfinished tail stays in pending until
        // its newline comes.
        pending.append(buffer, n);
        for (qsizetype end; !stopped && (end = pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromLocal8Bit(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.value(0) == QLatin1String("start")) {
                // From outside, as a window manager asks, and seldom: every 10 ms cost the X
                // server a median 0.10 CPU-s in 10 s, counted on the program's side.
                if (words.size() > 1)
                    probe = std::make_unique<WindowProbe>(words.value(1).toUInt(), kBetweenPings);
                // A value of 0 or more also records that the start line was seen; a stop line
                // before it is ignored.
                cpuAtStart = cpuSecondsOf(pid);
                xAtStart = cpuSecondsOf(x);
            } else if (words.value(0) == QLatin1String("stop") && cpuAtStart >= 0) {
                sample.cpuSeconds = cpuSecondsOf(pid) - cpuAtStart;
                sample.xServerSeconds = x ? cpuSecondsOf(x) - xAtStart : 0;
                sample.peakMiB = peakMiBOf(pid);
                if (probe && probe->connected())
                    sample.longestUnansweredMs = double(probe->longestUnanswered().count());
                sample.report = line.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);
                sample.ok = true;
                stopped = true;
            }
        }
    }
    // The figures are taken; the rest of the run is not measured.
    kill(pid, SIGKILL);
    close(output);
    // Until it is reaped the child keeps its pid, so the readings and the kill above cannot reach
    // another process.
    waitpid(pid, nullptr, 0);
    return sample;
}
