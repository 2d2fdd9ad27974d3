/*
 * Builds the command for each side of the comparison and has sampleBetweenMarks run both with the
 * same slack after the span. The player is this very program started again, while mpv writes its
 * marks from a script that receives the span as an option. The shared memory state comes back as a
 * word in mpv's report.
 */
#include "Sides.h"

#include "PlayChild.h"

#include <unistd.h>

namespace {

std::string selfPath() {
    char path[4096];
    // readlink adds no terminating null, so the string is built from the returned length; a
    // failure gives an empty path.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

} // namespace

Sample samplePlayer(const QString& file, double fps, double span, bool maximised, int scale,
                    std::vector<std::string> environment) {
    environment.push_back("QT_SCALE_FACTOR=" + std::to_string(scale));
    return sampleBetweenMarks(playChildCommand(selfPath(), file, fps, span, maximised), environment,
                              span + kRunSlackSeconds);
}

Sample sampleMpv(const QString& file, const char* vo, const QString& geometry, double span) {
    std::vector<std::string> command = {"mpv",
                                        "--no-config",
                                        "--really-quiet",
                                        "--ao=null",
                                        std::string("--vo=") + vo,
                                        "--script=" ORVANE_BENCH_MARKS_SCRIPT,
                                        "--script-opts=orvane-span=" + std::to_string(span)};
    if (!geometry.isEmpty()) {
        // Stretched over the panel's own pixels, as the player draws it.
        command.push_back("--keepaspect=no");
        // A geometry of 1280x720 becomes 1280x720+0+0, which puts the window in the top-left
        // corner.
        command.push_back("--geometry=" + geometry.toStdString() + "+0+0");
    }
    command.push_back(file.toStdString());
    return sampleBetweenMarks(command, {}, span + kRunSlackSeconds);
}

QString mpvShm(const Sample& mpv) {
    // The fourth word after "stop". The player's own report holds its panel size there, so this
    // suits mpv samples only.
    return mpv.ok ? mpv.report.value(3, QStringLiteral("unknown")) : QStringLiteral("unknown");
}

QString mpvWithoutShmWarning(const QStringList& states) {
    // Whatever is not "yes" counts, "unknown" and "-" included: yes, no, unknown warns of 2 in 3
    // runs. An empty list gives no warning.
    const qsizetype without = states.size() - states.count(QStringLiteral("yes"));
    if (without == 0)
        return {};
    return QStringLiteral("!!! mpv x11 WITHOUT SHARED MEMORY in %1 of %2 runs (shm: %3, display "
                          "%4): not mpv at its best, its figures do not hold as a reference; run "
                          "on a display below :10 (tests/with-xvfb.sh --local)")
        .arg(without)
        .arg(states.size())
        .arg(states.join(QLatin1Char(' ')))
        .arg(qEnvironmentVariable("DISPLAY"));
}
