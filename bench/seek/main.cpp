// Seeking in the real main window through its slider's scroll notification, timed to the
// sought frame on screen, against the engine's own exact seek to the same targets straight
// through libmpv in the same run; then a drag of the slider and how long it blocks the window.

#include "Affinity.h"
#include "DialogDriver.h"
#include "FormSeek.h"
#include "Heartbeat.h"
#include "MpvDevice.h"
#include "PlayerWindow.h"
#include "RawMpvEngine.h"
#include "Stats.h"
#include "TScrollBar.h"
#include "Unit1.h"
#include "VideoFixtures.h"
#include "VideoPanel.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTarget = 1.1;
constexpr int kSeeksPerRound = 30;
constexpr int kRounds = 3;
// A user looks at the new frame for a moment before the next click.
constexpr int kPlayBetweenMs = 150;
constexpr int kDragSteps = 50;
// Mouse moves of a drag come about once a display frame.
constexpr int kDragStepMs = 16;

struct Fixture {
    const char* name;
    QString file;
    QStringList codec;
};

// Runs the event loop; QTest::qWait would sleep in 10 ms steps and hold up the frames.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct DragResult {
    double longestBlockMs = 0;
    double longestHandlerMs = 0;
    double idleBlockMs = 0;
};

// The slider dragged one step per mouse move, each move a notification of its own.
DragResult drag(TForm1& form, int from) {
    DragResult result;
    Heartbeat beat;
    beat.start();
    runFor(1000);
    result.idleBlockMs = beat.stop();

    beat.start();
    QEventLoop loop;
    QTimer moves;
    moves.setInterval(kDragStepMs);
    int sent = 0;
    QObject::connect(&moves, &QTimer::timeout, &loop, [&] {
        if (sent == kDragSteps) {
            moves.stop();
            // The last frame still has to reach the screen.
            QTimer::singleShot(200, &loop, &QEventLoop::quit);
            return;
        }
        int position = from + sent++;
        form.ScrollBar1->setPosition(position);
        const Clock::time_point start = Clock::now();
        form.ScrollBar1Scroll(TScrollCode::scTrack, position);
        result.longestHandlerMs = std::max(result.longestHandlerMs, msSince(start));
    });
    moves.start();
    loop.exec();
    result.longestBlockMs = beat.stop();
    return result;
}

void printRow(const char* name, const std::vector<double>& ms) {
    std::printf("%-36s %9.1f %9.1f %9.1f\n", name, percentile(ms, 50), percentile(ms, 95),
                percentile(ms, 100));
}

void measure(TForm1& form, const Fixture& fixture) {
    acceptNextFileDialog(fixture.file);
    form.Openvideofile1Click();
    runFor(500);
    const std::int32_t step = form.MediaPlayer1.Length() / 100;
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> positions(1, 99);
    std::vector<int> targets(kSeeksPerRound);
    for (int& target : targets)
        target = positions(random);

    RawMpvEngine engine(form.Panel1->size());
    if (engine.open(fixture.file) < 0) {
        std::fprintf(stderr, "libmpv could not open %s\n", qPrintable(fixture.file));
        return;
    }
    FormSeek seeker(form);
    std::vector<double> ours;
    std::vector<double> raw;
    int failed = 0;
    // Rounds of each in turn, so drift in the machine's load falls on both alike.
    for (int round = 0; round < kRounds; ++round) {
        for (const int target : targets) {
            runFor(kPlayBetweenMs);
            const double ms = seeker.scrollTo(target);
            ms < 0 ? void(++failed) : ours.push_back(ms);
        }
        form.MediaPlayer1.Pause();
        for (const int target : targets) {
            engine.play(kPlayBetweenMs / 1000.0);
            const double s =
                engine.seekExact(std::clamp(step * target, 0, form.MediaPlayer1.Length()) / 1000.0);
            s < 0 ? void(++failed) : raw.push_back(s * 1000);
        }
    }
    form.MediaPlayer1.Play();
    const DragResult dragged = drag(form, 20);

    std::printf("\n== %s: %zu seeks each, step %d ms ==\n", fixture.name, ours.size(), step);
    std::printf("%-36s %9s %9s %9s\n", "", "p50 ms", "p95 ms", "max ms");
    printRow("window: scroll to frame painted", ours);
    printRow("libmpv: exact seek to frame rendered", raw);
    const double r50 = percentile(ours, 50) / percentile(raw, 50);
    const double r95 = percentile(ours, 95) / percentile(raw, 95);
    std::printf("%-36s %9.2f %9.2f %9.2f\n", "ratio", r50, r95,
                percentile(ours, 100) / percentile(raw, 100));
    std::printf("p50 ratio <= %.1f: %s\n", kTarget, qPrintable(verdictAtMost(r50, kTarget)));
    std::printf("p95 ratio <= %.1f: %s\n", kTarget, qPrintable(verdictAtMost(r95, kTarget)));
    if (failed)
        std::printf("seeks that never showed their frame: %d\n", failed);
    const double longestSeek = percentile(ours, 100);
    std::printf("drag of %d scTrack every %d ms:\n", kDragSteps, kDragStepMs);
    std::printf("  %-46s %8.1f ms\n", "longest UI block while playing, no drag",
                dragged.idleBlockMs);
    std::printf("  %-46s %8.1f ms\n", "longest UI block during the drag", dragged.longestBlockMs);
    std::printf("  %-46s %8.1f ms\n", "longest single handler in the drag",
                dragged.longestHandlerMs);
    std::printf("  %-46s %8.1f ms  (block / seek %.2f)\n", "longest single seek above", longestSeek,
                dragged.longestBlockMs / longestSeek);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MpvDevice::prepareProcess();
    QTemporaryDir dir;
    const QString source = QStringLiteral("testsrc2=s=640x360:r=30:d=20");
    const Fixture fixtures[] = {
        {"MJPEG AVI 640x360 30 fps 20 s",
         dir.filePath("clip.avi"),
         {"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p"}},
        // A key frame every 2 s, as streaming and camera encoders make them.
        {"H.264 MP4 640x360 30 fps 20 s, GOP 60",
         dir.filePath("clip.mp4"),
         {"-c:v", "libx264", "-preset", "veryfast", "-g", "60", "-pix_fmt", "yuv420p"}},
    };
    for (const Fixture& fixture : fixtures)
        if (!VideoFixtures::makeClip(fixture.file, {source}, fixture.codec))
            return 1;

    const PlayerWindow window = showPlayerWindow();
    if (!window.form)
        return 1;
    TForm1& form = *window.form;
    std::printf("seek: panel %dx%d, %s, %s\n", form.Panel1->width(), form.Panel1->height(),
                qPrintable(affinityLine()), qPrintable(loadLine()));
    for (const Fixture& fixture : fixtures)
        measure(form, fixture);
    return 0;
}
