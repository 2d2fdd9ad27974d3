// The picture's flashes in the real main window, judged by what the display server says it
// showed: over 24, 25 and 30 fps videos, with a small, a 4K and the largest picture accepted,
// each flash in the server's refreshes and milliseconds beside the frames around it; on X11 an
// observer outside the program places each appearance of the picture against the server's
// refreshes. Then the window's answer to a window manager's ping through it, the reload period,
// and the video's starts with the picture chosen before it.
//   bench_flash [--seconds S] [--fps 24,25,30] [--pictures 64x48,3840x2160,7680x4320]
//               [--starts N] [--each]

#include "Affinity.h"
#include "DialogDriver.h"
#include "FlashRecorder.h"
#include "MpvDevice.h"
#include "PixelWatch.h"
#include "PlayerWindow.h"
#include "Stats.h"
#include "Unit1.h"
#include "VideoFixtures.h"
#include "VideoPanel.h"
#include "WindowProbe.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Reference for the reload rows in printPhase; the verdict there takes the distance of the 95th
// percentile from this value, in either direction.
constexpr double kReloadPeriodMs = 1000.0;
// A share of the frame interval, to both sides: at 25 fps a frame is 40 ms, so stays from 36 to 44
// ms count as one frame.
constexpr double kVisibleTolerance = 0.10;
// Gives the verdict only where the server counts no refreshes; where it does, whole refreshes are
// judged instead and this is merely printed.
constexpr double kVisibleShare = 0.95;
constexpr double kPeriodSlackMs = 2.0;
// Allowed on either side of the nearest refresh for what the outside observer sees, and added as
// slack to the longest stay accepted in the starts test.
constexpr double kAfterRefreshMs = 2.5;
constexpr double kLongestPingMs = 16.0;
// Assumes a 60 Hz screen, about 16.67 ms a refresh. It is not measured, so the refreshes in the
// phase heading and the frame length on X in the starts test hold for such a screen only.
constexpr double kNominalRefreshMs = 1000.0 / 60;
// Fills the written picture and is also looked up among the pixel's spans, so the observer knows
// the picture by this colour alone. It carries no alpha, like the colours it is compared with.
constexpr QRgb kPictureColour = 0xff00ff;
// Thousands of reads a second, each placed within a fraction of a millisecond, and the X
// server, on the player's cores, left time for the player.
constexpr std::chrono::microseconds kBetweenReads{250};

struct Options {
    double seconds = 30;
    std::vector<int> fps{24, 25, 30};
    std::vector<QSize> pictures{{64, 48}, {3840, 2160}, {7680, 4320}};
    int starts = 20;
    bool each = false;
};

// Reads name and value pairs by hand. An option not given keeps its default, and a given list
// replaces the default list instead of adding to it.
Options parse(const QStringList& args) {
    Options o;
    // Stops one short of the last argument, since an option handled in the loop needs a value
    // after it.
    for (int i = 1; i + 1 < args.size(); ++i) {
        const QString& name = args[i];
        const QString value = args[i + 1];
        if (name == QLatin1String("--seconds")) {
            o.seconds = value.toDouble();
        } else if (name == QLatin1String("--fps")) {
            o.fps.clear();
            for (const QString& f : value.split(u','))
                o.fps.push_back(f.toInt());
        } else if (name == QLatin1String("--pictures")) {
            o.pictures.clear();
            for (const QString& p : value.split(u',')) {
                const QStringList wh = p.split(u'x');
                o.pictures.push_back({wh.value(0).toInt(), wh.value(1).toInt()});
            }
        } else if (name == QLatin1String("--starts")) {
            o.starts = value.toInt();
        } else {
            // An unknown name moves on by one argument only, so that a flag without a value does
            // not swallow the option behind it: in "--each --fps 25" the next round starts at
            // --fps.
            continue;
        }
        // Steps over the value just used; together with the loop's own step that makes two
        // arguments.
        ++i;
    }
    // Looked for in the whole list, because the loop does not reach a flag standing last.
    o.each = args.contains(QStringLiteral("--each"));
    return o;
}

// Keeps fractions of a millisecond, which a cast to whole milliseconds would cut off; the limits
// here go down to 2.0 and 2.5 ms.
double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Waits for the video to play to its end: the device leaves Playing.
void playToEnd(MediaDevice& device, double seconds) {
    QEventLoop loop;
    // The loop is the connection's context object, so the connection goes when the loop does and
    // the lambda cannot run later with a dead reference.
    QObject::connect(&device, &MediaDevice::modeChanged, &loop, [&] {
        if (device.mode() != MediaDevice::Mode::Playing)
            loop.quit();
    });
    // A bound for a video that never leaves Playing: 20 s beyond its length, so 50 s for a clip of
    // 30.
    QTimer::singleShot(int((seconds + 20) * 1000), &loop, &QEventLoop::quit);
    if (device.mode() == MediaDevice::Mode::Playing)
        loop.exec();
}

// Waits in an event loop and not in a sleep, so that the window's timers, paints and server events
// go on being handled meanwhile.
void waitMs(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Written whole under another name first: a reload never reads a picture half-written.
bool writePicture(const QString& path, QSize size) {
    // Three bytes a pixel without alpha, so the colour reaches the file unblended.
    QImage image(size, QImage::Format_RGB888);
    image.fill(QColor(kPictureColour));
    const QString part = path + QStringLiteral(".part");
    // The format is named because the .part suffix tells none. The rename runs only after a
    // complete save, and a failure of either gives false.
    return image.save(part, "BMP") && std::rename(qPrintable(part), qPrintable(path)) == 0;
}

// Both columns have fixed widths so that the rows of --each line up; a dash stands where no
// refreshes were counted. Two refreshes in 33.4 ms give "  2   33.4".
QString stayText(const FlashRecorder::Stay& s) {
    const QString refreshes = s.refreshes ? QString::number(*s.refreshes) : QStringLiteral("-");
    return QStringLiteral("%1 %2").arg(refreshes, 3).arg(s.ms, 6, 'f', 1);
}

// How many of the values fall on each count of refreshes.
QString histogram(const std::vector<std::int64_t>& counts) {
    // An ordered map, so the bins print from the fewest refreshes up: the counts 2, 3, 2 become
    // "2: 2, 3: 1".
    std::map<std::int64_t, int> bins;
    for (const std::int64_t c : counts)
        ++bins[c];
    QStringList parts;
    for (const auto& [refreshes, n] : bins)
        parts << QStringLiteral("%1: %2").arg(refreshes).arg(n);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

// The refresh nearest the moment, from the server's own list.
const PixelWatch::Refresh* nearestRefresh(const std::vector<PixelWatch::Refresh>& refreshes,
                                          Clock::time_point at) {
    // Finds the first refresh later than the moment, which needs the list in order of time. A
    // refresh at exactly the moment is therefore the one before it, at distance zero.
    const auto after = std::upper_bound(
        refreshes.begin(), refreshes.end(), at,
        [](Clock::time_point t, const PixelWatch::Refresh& r) { return t < r.at; });
    // Without a refresh on both sides nothing proves which is nearest, so moments before the first
    // or from the last one on give null, and callers leave them out.
    if (after == refreshes.begin() || after == refreshes.end())
        return nullptr;
    // With refreshes at 100.0 and 116.7 ms, a moment at 110.0 goes to the later one, 6.7 ms away
    // against 10.0; a tie goes to the earlier. The pointer leads into the caller's vector and is
    // good only while that stays unchanged.
    return at - (after - 1)->at <= after->at - at ? &*(after - 1) : &*after;
}

// Prints measured, reference and their ratio; a reference of zero prints a ratio of 0.00 in place
// of a division by zero.
void printRow(const char* what, double measured, double reference, const QString& verdict = {}) {
    std::printf("  %-46s %10.1f %10.1f %7.2f  %s\n", what, measured, reference,
                reference != 0 ? measured / reference : 0.0, qPrintable(verdict));
}

// What the observer outside saw of the picture between the moments.
void printObserved(const PixelWatch& watch, Clock::time_point from, Clock::time_point to, int due,
                   int fps) {
    // Held here for the whole function, since the start and end pointers below lead into this
    // vector.
    const std::vector<PixelWatch::Refresh> refreshes = watch.refreshes();
    int seen = 0;
    int atRefresh = 0;
    std::vector<double> offsets;
    std::vector<std::int64_t> covered;
    for (const PixelWatch::Span& span : watch.spans(kPictureColour)) {
        // Only the appearance has to lie between the moments; the end may come after. A span whose
        // end is the greatest time point is still open and has no length to judge.
        if (span.from < from || span.from >= to || span.to == Clock::time_point::max())
            continue;
        const PixelWatch::Refresh* start = nearestRefresh(refreshes, span.from);
        const PixelWatch::Refresh* end = nearestRefresh(refreshes, span.to);
        // A span with an edge that cannot be placed is left out of the seen count as well, so the
        // later figures all rest on the same spans.
        if (!start || !end)
            continue;
        ++seen;
        // Signed: positive when the change was read after its nearest refresh, negative when the
        // next refresh was the nearer.
        const double appear = ms(span.from - start->at);
        const double go = ms(span.to - end->at);
        // Both edges go into one list, so the percentiles printed below are over two values a
        // span.
        offsets.push_back(appear);
        offsets.push_back(go);
        // Adds one only when both edges lie close to a refresh; a picture that came on time but
        // went late does not count.
        atRefresh += std::abs(appear) <= kAfterRefreshMs && std::abs(go) <= kAfterRefreshMs;
        // The counters are unsigned, so they are made signed before the subtraction. From refresh
        // 1000 to 1002 the picture covered 2.
        covered.push_back(std::int64_t(end->msc) - std::int64_t(start->msc));
    }
    // At 60 Hz a frame at 30 fps is exactly 2 refreshes, while 25 fps makes 2.4 and 24 fps 2.5,
    // which whole refreshes can only show as 2 or 3.
    const QString whole = fps == 30 ? QStringLiteral("2") : QStringLiteral("2-3");
    std::printf("  seen from outside, against the X server's refreshes (its own Present times):\n");
    std::printf("  %-46s %10d %10d\n", "picture seen on screen", seen, due);
    std::printf("  %-46s %10d %10d %7s  %s\n", "appeared and went within 2.5 ms of a refresh",
                atRefresh, seen, "",
                atRefresh == seen && seen > 0
                    ? "PASS"
                    : qPrintable(QStringLiteral("MISS by %1").arg(seen - atRefresh)));
    for (const double p : {0.0, 50.0, 100.0})
        std::printf(
            "  %-46s %10.2f %10.1f\n",
            qPrintable(QStringLiteral("  its changes from the nearest refresh p%1 ms").arg(p)),
            percentile(offsets, p), kAfterRefreshMs);
    std::printf("  %-46s %s (whole refreshes wanted: %s)\n", "refreshes covered",
                qPrintable(histogram(covered)), qPrintable(whole));
}

// The video's frames as the outside observer saw them between the moments: each change of the
// pixel one frame shown, placed against the server's refreshes.
void printFramesSeen(const char* side, const PixelWatch& watch, Clock::time_point from,
                     Clock::time_point to, int fps) {
    // Depends on a clip in which each frame changes the watched pixel: two like frames in a row
    // would make one change and pass for one long frame. The vector must outlive the last pointer,
    // which leads into it.
    const std::vector<PixelWatch::Refresh> refreshes = watch.refreshes();
    std::vector<double> offsets;
    std::vector<std::int64_t> lengths;
    int atRefresh = 0;
    const PixelWatch::Refresh* last = nullptr;
    for (const PixelWatch::Change& change : watch.changes()) {
        if (change.at < from || change.at >= to)
            continue;
        const PixelWatch::Refresh* refresh = nearestRefresh(refreshes, change.at);
        if (!refresh)
            continue;
        const double offset = ms(change.at - refresh->at);
        offsets.push_back(offset);
        atRefresh += std::abs(offset) <= kAfterRefreshMs;
        // The first change has none before it to measure from, so n placed changes give n - 1
        // lengths.
        if (last)
            lengths.push_back(std::int64_t(refresh->msc) - std::int64_t(last->msc));
        last = refresh;
    }
    // The frames the span should hold at the clip's rate: 8 s at 25 fps make 200.
    const double expected = ms(to - from) / 1000.0 * fps;
    std::printf("  %-46s %10zu %10.0f\n", qPrintable(QStringLiteral("%1: frames seen").arg(side)),
                offsets.size(), expected);
    std::printf("  %-46s %9.1f%% %9.0f%%\n", "  shown within 2.5 ms of a refresh",
                offsets.empty() ? 0.0 : 100.0 * atRefresh / double(offsets.size()), 100.0);
    std::printf("  %-46s %10.2f %10.2f %7s  (p5 / p95)\n", "  from the nearest refresh ms",
                percentile(offsets, 5), percentile(offsets, 95), "");
    std::printf("  %-46s %s\n", "  each frame on screen, refreshes",
                qPrintable(histogram(lengths)));
}

// mpv at its best on X11: its x11 output, through shared memory, over the panel's place. Its
// log tells whether it shared memory with the server.
QString runMpv(const QString& clip, QRect place, double seconds) {
    // Returns the word printed beside mpv's row: whether memory was shared, or that mpv did not
    // start. It blocks until mpv ends or is stopped, so the caller's next clock reading lies after
    // the playing.
    QProcess mpv;
    // Puts both output streams into the one buffer searched at the end.
    mpv.setProcessChannelMode(QProcess::MergedChannels);
    // The user's own settings are kept out, the sound goes nowhere, and the video is stretched to
    // the given place, so that its centre lies under the watched pixel. The video output's
    // messages are made verbose because the answer is read from them.
    mpv.start(QStringLiteral("mpv"),
              {QStringLiteral("--vo=x11"), QStringLiteral("--no-config"),
               QStringLiteral("--ao=null"), QStringLiteral("--keepaspect=no"),
               QStringLiteral("--msg-level=vo=v"),
               QStringLiteral("--geometry=%1x%2+%3+%4")
                   .arg(place.width())
                   .arg(place.height())
                   .arg(place.x())
                   .arg(place.y()),
               clip});
    if (!mpv.waitForStarted())
        return QStringLiteral("not started");
    QEventLoop loop;
    QObject::connect(&mpv, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(int((seconds + 20) * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    // Reached still running only when the timer ended the loop; the wait after the kill lets the
    // process be gone before its object is.
    if (mpv.state() != QProcess::NotRunning) {
        mpv.kill();
        mpv.waitForFinished();
    }
    // Goes by one message: "yes" means that mpv did not report going without shared memory.
    return mpv.readAll().contains("Not using SHM") ? QStringLiteral("no") : QStringLiteral("yes");
}

struct Phase {
    int fps;
    QSize picture;
};

// Prints one phase from what main gathered. screenTimes says which source the times come from,
// refreshCounts whether whole refreshes or milliseconds give the verdict. A negative longestPingMs
// means no ping was measured, and a null watch leaves out the observer's part.
void printPhase(const Options& options, const Phase& phase, const FlashRecorder::Result& r,
                const std::vector<FlashRecorder::Stay>& frames, bool screenTimes,
                bool refreshCounts, const PixelWatch* watch, Clock::time_point from,
                Clock::time_point to, double longestPingMs, int dropped) {
    const double interval = 1000.0 / phase.fps;
    // Shared by the picture's stays and the video's own frames, so that both shares are measured
    // by the same rule.
    const auto nearAFrame = [&](double v) {
        return std::abs(v - interval) <= kVisibleTolerance * interval;
    };
    std::printf("\n== %d fps (a frame %.1f ms, %.2f refreshes), picture %dx%d; times: %s ==\n",
                phase.fps, interval, interval / kNominalRefreshMs, phase.picture.width(),
                phase.picture.height(),
                screenTimes ? (refreshCounts ? "the X server's Present completions"
                                             : "the compositor's presentation feedback")
                            : "the program's paint times (the server tells none)");
    // Lists the missed flashes and those without a seen end too, which the figures further down
    // leave out.
    if (options.each) {
        std::printf("  %-5s %-12s %-12s %-12s (refreshes, ms)\n", "flash", "frame before",
                    "picture", "frame after");
        for (std::size_t i = 0; i < r.flashes.size(); ++i) {
            const FlashRecorder::Flash& f = r.flashes[i];
            if (!f.shown)
                std::printf("  %5zu missed\n", i + 1);
            else
                std::printf("  %5zu %s   %s   %s\n", i + 1, qPrintable(stayText(f.before)),
                            qPrintable(stayText(f.picture)), qPrintable(stayText(f.after)));
        }
    }
    std::vector<double> pictureMs;
    std::vector<double> beforeMs;
    std::vector<double> afterMs;
    std::vector<std::int64_t> picture;
    std::vector<std::int64_t> before;
    std::vector<std::int64_t> after;
    int whole = 0;
    for (const FlashRecorder::Flash& f : r.flashes) {
        // A flash whose end was not seen has no full length, and would pull the percentiles and
        // the refresh counts down.
        if (!f.shown || !f.ended)
            continue;
        pictureMs.push_back(f.picture.ms);
        beforeMs.push_back(f.before.ms);
        afterMs.push_back(f.after.ms);
        // Both the count of whole ones and the total it is held against grow only here, so flashes
        // without a refresh count do not turn into misses.
        if (f.picture.refreshes) {
            picture.push_back(*f.picture.refreshes);
            const std::int64_t n = *f.picture.refreshes;
            // At 30 fps only 2 refreshes are right; at the other rates 2 and 3 both are, since the
            // frame's length falls between them.
            whole += phase.fps == 30 ? n == 2 : (n == 2 || n == 3);
        }
        if (f.before.refreshes)
            before.push_back(*f.before.refreshes);
        if (f.after.refreshes)
            after.push_back(*f.after.refreshes);
    }
    const auto within = std::count_if(pictureMs.begin(), pictureMs.end(), nearAFrame);
    // No finished flash gives a share of zero, so an empty phase cannot pass for a good one.
    const double share = pictureMs.empty() ? 0.0 : double(within) / double(pictureMs.size());
    // The same measures for the video's own frames, for telling a fault of the picture from an
    // unsteadiness of the whole screen.
    std::vector<std::int64_t> frameRefreshes;
    std::vector<double> frameMs;
    for (const FlashRecorder::Stay& f : frames) {
        frameMs.push_back(f.ms);
        if (f.refreshes)
            frameRefreshes.push_back(*f.refreshes);
    }
    const auto framesWithin = std::count_if(frameMs.begin(), frameMs.end(), nearAFrame);
    const double framesShare =
        frameMs.empty() ? 0.0 : double(framesWithin) / double(frameMs.size());
    std::printf("  %-46s %10s %10s %7s\n", "", "measured", "reference", "ratio");
    std::printf("  %-46s %10d\n", "flashes due (reloads)", r.due);
    std::printf("  %-46s %10d %10d\n", "shown", r.shown, r.due);
    std::printf("  %-46s %10d %10d %7s  %s\n", "missed", r.missed, 0, "",
                r.missed == 0 ? "PASS" : qPrintable(QStringLiteral("MISS by %1").arg(r.missed)));
    if (refreshCounts) {
        std::printf("  %-46s %s\n", "picture, refreshes", qPrintable(histogram(picture)));
        std::printf("  %-46s %s\n", "  the frame before it, refreshes",
                    qPrintable(histogram(before)));
        std::printf("  %-46s %s\n", "  the frame after it, refreshes",
                    qPrintable(histogram(after)));
        // Passes only if at least one picture was counted and each of them was whole; an empty
        // list does not pass.
        std::printf(
            "  %-46s %10d %10zu %7s  %s\n",
            phase.fps == 30 ? "picture on 2 whole refreshes" : "picture on 2-3 whole refreshes",
            whole, picture.size(), "",
            whole == int(picture.size()) && !picture.empty()
                ? "PASS"
                : qPrintable(QStringLiteral("MISS by %1").arg(int(picture.size()) - whole)));
    }
    for (const double p : {5.0, 50.0, 95.0}) {
        printRow(qPrintable(QStringLiteral("picture on screen p%1 ms").arg(p)),
                 percentile(pictureMs, p), interval);
        // Here the two number columns are the frame before and the frame after, not a measure and
        // its reference, so the ratio compares the two neighbours.
        printRow(qPrintable(QStringLiteral("  the frame before / after it p%1 ms").arg(p)),
                 percentile(beforeMs, p), percentile(afterMs, p));
    }
    // Where the server counts refreshes, a frame's time is whole refreshes, and judged by them.
    std::printf("  %-46s %9.1f%% %9.0f%% %7s  %s\n", "picture within +-10% of a frame", share * 100,
                kVisibleShare * 100, "",
                refreshCounts
                    ? "(judged by refreshes)"
                    : qPrintable(verdictAtLeast(share * 100, kVisibleShare * 100, 1, "%")));
    std::printf("  %-46s %9.1f%%\n", "  the video's own frames within +-10%", framesShare * 100);
    // Judged by its distance from the period: 1001.5 ms and 998.5 ms are both 1.5 ms off and
    // within the 2 ms of slack.
    const double periodP95 = percentile(r.periodMs, 95);
    printRow("reload period p50 ms", percentile(r.periodMs, 50), kReloadPeriodMs);
    printRow("reload period p95 ms", periodP95, kReloadPeriodMs,
             verdictAtMost(std::abs(periodP95 - kReloadPeriodMs), kPeriodSlackMs, 1, " ms"));
    // Left out when there was no probe or it had no connection; a zero would look like a perfect
    // answer.
    if (longestPingMs >= 0)
        printRow("longest unanswered _NET_WM_PING ms", longestPingMs, kLongestPingMs,
                 verdictAtMost(longestPingMs, kLongestPingMs, 1, " ms"));
    std::printf("  %-46s %10d\n", "frames dropped by the engine", dropped);
    if (watch)
        printObserved(*watch, from, to, r.due, phase.fps);
}

} // namespace

// Makes the clips and the picture, shows the real window and hooks the recorders into it. On X it
// then measures the frames alone beside mpv, after that each picture size with each frame rate,
// and last the repeated starts. It returns 1 as soon as a clip, a picture or the window it needs
// cannot be had.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MpvDevice::prepareProcess();
    const Options options = parse(app.arguments());
    QTemporaryDir dir;
    // One clip for each frame rate, as long as a phase, so that a phase ends by the video's own
    // end. The starts test looks up the 25 fps one here again.
    std::map<int, QString> clips;
    for (const int fps : options.fps) {
        const QString path = dir.filePath(QStringLiteral("clip-%1fps.avi").arg(fps));
        if (!VideoFixtures::makeClip(
                path,
                {QStringLiteral("testsrc2=s=640x360:r=%1:d=%2").arg(fps).arg(options.seconds)},
                {"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p"}))
            return 1;
        clips[fps] = path;
    }
    // The one path for all picture sizes: later sizes replace the file here, and the window, which
    // was given this path once, gets them by its reloads.
    const QString picture = dir.filePath(QStringLiteral("picture.bmp"));
    if (!writePicture(picture, options.pictures.front()))
        return 1;

    const PlayerWindow window = showPlayerWindow();
    if (!window.form)
        return 1;
    MpvDevice* device = window.device;
    TForm1& form = *window.form;
    VideoPanel& panel = *form.Panel1;

    // Both recorders are filled during the whole run, and each phase later cuts its own span out
    // by time. Which of them to believe is decided only then, by whether the server told anything.
    FlashRecorder screen;
    FlashRecorder paints;
    panel.setShownObserver([&](VideoPanel::Layer top, std::uint64_t msc, Clock::time_point at) {
        screen.onShown(top, msc, at);
    });
    // A paint has no refresh counter, so 0 is handed on in its place.
    panel.setPresentObserver(
        [&](VideoPanel::Layer top, Clock::time_point at) { paints.onShown(top, 0, at); });
    // A reload's tick brings the counter to 25, where it stays while the picture is decoded;
    // its tick's start is the reload's moment.
    const std::function<void()> tick = form.Timer1.OnTimer;
    // Wraps the form's own handler, of which a copy was taken above; calling through the form here
    // would call this wrapper again without end.
    form.Timer1.OnTimer = [&] {
        // Taken before the handler runs, so the time the handler itself takes lies after the
        // reload's moment.
        const Clock::time_point at = Clock::now();
        tick();
        // Looked at after the handler, which moves the counter. Both recorders get the reload,
        // since either may be the one used.
        if (form.FrameCounter == 25) {
            screen.onReload(at);
            paints.onReload(at);
        }
    };
    const bool onX = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // The server counts device pixels, so the logical point is scaled: at a ratio of 2, (500, 300)
    // becomes (1000, 600). It is taken once, so the window must stay in its place for the rest of
    // the run.
    const QPointF centre =
        QPointF(panel.mapToGlobal(panel.rect().center())) * panel.devicePixelRatioF();
    // The observer outside; none where it cannot watch (Wayland).
    const auto watchCentre = [&]() -> std::unique_ptr<PixelWatch> {
        auto watch = std::make_unique<PixelWatch>(centre.toPoint(), PixelWatch::Refreshes::Asked,
                                                  kBetweenReads);
        // Without a connection the caller gets null, and tests just the pointer from there on.
        return watch->connected() ? std::move(watch) : nullptr;
    };

    std::printf("flash: 640x360 MJPEG AVI, %.0f s a phase, panel %dx%d, %s, %s, frames %s\n",
                options.seconds, panel.width(), panel.height(), qPrintable(affinityLine()),
                qPrintable(loadLine()),
                qEnvironmentVariable("ORVANE_X_FRAMES") == QLatin1String("put")
                    ? "put at once (ORVANE_X_FRAMES=put)"
                    : "as the program chooses");
    // The frames alone first, before any picture is chosen, beside mpv's x11 output.
    if (onX) {
        const QPoint origin =
            (QPointF(panel.mapToGlobal(QPoint(0, 0))) * panel.devicePixelRatioF()).toPoint();
        const QRect place(origin, (QSizeF(panel.size()) * panel.devicePixelRatioF()).toSize());
        // Ten seconds at most, since each rate is played twice here, by the player and by mpv.
        const double seconds = std::min(options.seconds, 10.0);
        for (const int fps : options.fps) {
            const QString clip = dir.filePath(QStringLiteral("alternating-%1fps.avi").arg(fps));
            // Each frame red or blue in turn: every frame a change of the observed pixel.
            if (!VideoFixtures::makeClip(
                    clip,
                    {QStringLiteral("color=c=black:s=640x360:r=%1:d=%2,geq=r='255*mod(N,2)':g=0:"
                                    "b='255*(1-mod(N,2))'")
                         .arg(fps)
                         .arg(seconds)},
                    {"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p"}))
                return 1;
            std::printf("\n== the video's frames alone, %d fps, seen from outside against the X "
                        "server's refreshes ==\n",
                        fps);
            std::printf("  %-46s %10s %10s\n", "", "measured", "expected");
            {
                // Starts before the video is opened. The block around it ends this watch before
                // the one for mpv begins, so only one at a time reads the screen.
                PixelWatch watch(centre.toPoint(), PixelWatch::Refreshes::Asked, kBetweenReads);
                // Has to come before the click: the click brings up the file dialog, and the
                // answer must already be waiting for it.
                acceptNextFileDialog(clip);
                form.Openvideofile1Click();
                const Clock::time_point start = Clock::now();
                playToEnd(*device, seconds);
                // The first second, with the opening in it, and the last 300 ms, with the end of
                // the video, are cut off.
                printFramesSeen("the player", watch, start + 1s, Clock::now() - 300ms, fps);
            }
            PixelWatch watch(centre.toPoint(), PixelWatch::Refreshes::Asked, kBetweenReads);
            // Taken before mpv is launched, so the 1.5 s cut off below also take in the launch of
            // its process.
            const Clock::time_point start = Clock::now();
            const QString shm = runMpv(clip, place, seconds);
            printFramesSeen(qPrintable(QStringLiteral("mpv --vo=x11 (shm %1)").arg(shm)), watch,
                            start + 1500ms, Clock::now() - 500ms, fps);
        }
    }

    // The picture is chosen in the first phase only; from then on the rewritten file at the same
    // path is enough.
    bool pictureChosen = false;
    for (const QSize size : options.pictures) {
        if (!writePicture(picture, size))
            return 1;
        for (const int fps : options.fps) {
            const Phase phase{fps, size};
            // A new watch for each phase, made before the video opens, so its lists hold this
            // phase alone.
            const std::unique_ptr<PixelWatch> watch = watchCentre();
            acceptNextFileDialog(clips[fps]);
            form.Openvideofile1Click();
            const Clock::time_point start = Clock::now();
            // Chosen while the video already plays; a picture chosen before the video is the case
            // of the starts test at the end.
            if (!pictureChosen) {
                acceptNextFileDialog(picture);
                form.Open25image1Click();
                pictureChosen = true;
            }
            // The probe takes the window's id as an X window, which it is only there.
            std::unique_ptr<WindowProbe> ping;
            if (onX)
                ping = std::make_unique<WindowProbe>(std::uint32_t(form.winId()));
            playToEnd(*device, options.seconds);
            // Must be read before the probe is dropped below; -1 tells printPhase to leave the row
            // out.
            const double longestPing =
                ping && ping->connected() ? double(ping->longestUnanswered().count()) : -1;
            ping.reset();
            const Clock::time_point end = Clock::now();
            // The first moments settle the new file; the last may end the video mid-flash.
            const Clock::time_point from = start + 1500ms;
            // Reloads count up to here, while a flash begun just before may end within the 300 ms
            // of tail given below, which reach exactly to the end.
            const Clock::time_point to = end - 300ms;
            // The server's times where it told any; the program's own otherwise.
            const FlashRecorder::Result onScreen = screen.between(from, to, 300ms);
            // A single picture shown by the server's word is enough to take the whole phase from
            // it, so one phase does not mix two kinds of times.
            const bool screenTimes = onScreen.shown > 0;
            const FlashRecorder& recorder = screenTimes ? screen : paints;
            const FlashRecorder::Result r =
                screenTimes ? onScreen : paints.between(from, to, 300ms);
            // Wayland gives times without counts, so server times alone do not prove counts; at
            // least one flash must carry them.
            const bool refreshCounts =
                screenTimes && std::any_of(r.flashes.begin(), r.flashes.end(), [](const auto& f) {
                    return f.picture.refreshes.has_value();
                });
            printPhase(options, phase, r, recorder.frames(from, to), screenTimes, refreshCounts,
                       watch.get(), from, to, longestPing, device->droppedFrames());
        }
    }

    // Starts with the picture chosen: each open at another moment of the reload's second, so
    // that some reloads fall into the open's wait.
    if (options.starts > 0 && clips.count(25)) {
        // The phases leave the last size in the file, so the first is put back.
        writePicture(picture, options.pictures.front());
        // One frame at 25 fps. On X that is 2.4 refreshes, rounded up to 3, or 50 ms, and 52.5 ms
        // with the slack; elsewhere it is 40 ms and a tenth, 44 ms.
        const double interval = 40.0;
        // One frame's showing: on X11 its whole refreshes, at most three at 25 fps.
        const double oneFrame =
            onX ? std::ceil(interval / kNominalRefreshMs) * kNominalRefreshMs + kAfterRefreshMs
                : interval * (1 + kVisibleTolerance);
        int clean = 0;
        double longest = 0;
        int observedClean = 0;
        double observedLongest = 0;
        double longestFrames = 0;
        for (int i = 0; i < options.starts; ++i) {
            const std::unique_ptr<PixelWatch> watch = watchCentre();
            // Shifts each start against the reloads: waits of 100, 237, 374 ms and so on, and at i
            // = 8, where 1096 wraps to 96, of 196 ms.
            waitMs(137 * i % 1000 + 100);
            const Clock::time_point before = Clock::now();
            acceptNextFileDialog(clips[25]);
            form.Openvideofile1Click();
            // Long enough for at least two reload periods of a second to pass after the open.
            waitMs(2500);
            const Clock::time_point after = Clock::now();
            // Asks whether the server told anything in the whole run so far, not just in this
            // start.
            const FlashRecorder& recorder = screen.empty() ? paints : screen;
            const FlashRecorder::Exposure e = recorder.exposure(before, after);
            double longestFrame = 0;
            for (const FlashRecorder::Stay& f : recorder.frames(before, after))
                longestFrame = std::max(longestFrame, f.ms);
            longestFrames = std::max(longestFrames, longestFrame);
            if (options.each)
                std::printf(
                    "  start %2d: the picture on top %d times, at most %.1f ms; the video's "
                    "frames at most %.1f ms\n",
                    i + 1, e.times, e.longestMs, longestFrame);
            longest = std::max(longest, e.longestMs);
            // A start's first frames may come late: the picture in such a frame's place stays
            // as long as the video's own frames then do.
            const double allowed = std::max(oneFrame, longestFrame + kAfterRefreshMs);
            // With a longest video frame of 83.3 ms the picture may stay 85.8 ms; with frames of
            // usual length the limit stays at oneFrame. A start in which the picture never showed
            // has a longest of 0 and counts as clean.
            clean += e.longestMs <= allowed;
            if (watch) {
                double most = 0;
                // Spans begun before this open are left out. One still open ends at the greatest
                // time point, so it is cut at the end of the wait before its length is taken.
                for (const PixelWatch::Span& s : watch->spans(kPictureColour))
                    if (s.from >= before)
                        most = std::max(most, ms(std::min(s.to, after) - s.from));
                observedLongest = std::max(observedLongest, most);
                observedClean += most <= allowed;
            }
        }
        std::printf(
            "\n== %d starts of the 25 fps video with the picture chosen, picture %dx%d ==\n",
            options.starts, options.pictures.front().width(), options.pictures.front().height());
        std::printf("  %-46s %10s %10s %7s\n", "", "measured", "reference", "ratio");
        std::printf("  %-46s %10d %10d %7s  %s\n",
                    "starts with the picture over no more than a frame", clean, options.starts, "",
                    clean == options.starts
                        ? "PASS"
                        : qPrintable(QStringLiteral("MISS by %1").arg(options.starts - clean)));
        // The reference is the plain length of one frame, while the count above allows for late
        // video frames, so a ratio over 1 can stand beside a PASS.
        printRow("longest the picture stayed on top ms", longest, oneFrame);
        printRow("  the longest a video frame stayed, beside ms", longestFrames, oneFrame);
        // Without an observer these would print as zeros and look like a measured result.
        if (onX) {
            std::printf("  %-46s %10d %10d\n", "  the same, seen from outside", observedClean,
                        options.starts);
            printRow("  longest seen from outside ms", observedLongest, oneFrame);
        }
    }
    // The verdicts are only printed and do not change the exit code: 0 means that the run was
    // completed, not that it passed.
    return 0;
}
