/*
 * Runs two outside programs: pactl, whose printed list is parsed into one property map per stream,
 * and the wrapper named by ORVANE_PULSE_CONTROL, which stops and starts the server. Both stop()
 * and start() go through control() and are false when that variable is unset.
 */
#include "SoundServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest/QTest>

namespace SoundServer {

namespace {

bool control(const QStringList& arguments) {
    const QString wrapper = qEnvironmentVariable("ORVANE_PULSE_CONTROL");
    if (wrapper.isEmpty())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(wrapper, arguments);
    QElapsedTimer waited;
    waited.start();
    // Waiting with qWait() keeps the event loop running, which waitForFinished() would block.
    while (process.state() != QProcess::NotRunning && waited.elapsed() < 15000)
        QTest::qWait(20);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

QList<Properties> sinkInputs() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    // A failed or slow pactl gives the same empty list as a server without streams.
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        return {};
    // An indented line such as media.name = "a.ogg" gives the key media.name and the value a.ogg,
    // without the outer quotes.
    static const QRegularExpression property(QStringLiteral(R"re(^\s+([\w.-]+) = "(.*)"$)re"));
    QList<Properties> streams;
    const QStringList lines = QString::fromUtf8(pactl.readAllStandardOutput()).split('\n');
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("Sink Input #")))
            streams.append(Properties());
        const QRegularExpressionMatch match = property.match(line);
        if (match.hasMatch() && !streams.isEmpty())
            streams.last().insert(match.captured(1), match.captured(2));
    }
    return streams;
}

bool stop(const QString& signal) {
    return control({QStringLiteral("--stop"), signal});
}

bool start() {
    return control({QStringLiteral("--start")});
}

} // namespace SoundServer
