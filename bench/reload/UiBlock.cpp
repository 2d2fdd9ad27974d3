/*
 * Measures how long the main window's event loop stands still around a reload of the largest
 * picture, and sets that beside a plain read and copy of the same file. The form reloads on its
 * own timer while a paint observer cuts the time into windows, each from one picture paint to the
 * next. Then that timer is switched off and a second one does the reference reads in the same
 * window at the same pace. One heartbeat serves both phases, so each must stop it before the next
 * starts it. A QApplication must exist already.
 */
#include "UiBlock.h"

#include "FakeMediaDevice.h"
#include "FloorLoad.h"
#include "Heartbeat.h"
#include "Pixels.h"
#include "Unit1.h"
#include "VideoPanel.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The least number of windows per phase. Each wait allows (12 + 5) * 1500 = 25500 ms for them.
constexpr int kReloads = 12;
// Its 33177600 pixels are exactly the loader's limit; a larger picture would be refused.
const QSize kLargest(7680, 4320);

// Sorts its own copy. Of an even count it takes the upper middle, the seventh of 12; v must not be
// empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

void reportUiBlock(const QTemporaryDir& dir) {
    const QString path =
        writePicture(dir.filePath(QStringLiteral("ui-largest.bmp")), Qt::magenta, kLargest);
    if (path.isEmpty()) {
        std::fprintf(stderr, "cannot write the largest picture\n");
        return;
    }
    TForm1 form(std::make_unique<FakeMediaDevice>());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the window was not shown\n");
        return;
    }
    Heartbeat heartbeat;

    // Each reload's window runs from one picture's paint to the next: it holds one reload.
    std::vector<double> blocks, periods;
    // The clock's zero point stands for no paint so far: the first paint only opens a window, so
    // 12 results take 13 paints.
    Clock::time_point lastShown{};
    form.Panel1->setPresentObserver([&](VideoPanel::Layer layer, Clock::time_point at) {
        if (layer != VideoPanel::Layer::Picture)
            return;
        // Stopped before anything else, so the bookkeeping here falls in neither window.
        const double longest = heartbeat.stop();
        if (lastShown != Clock::time_point{}) {
            blocks.push_back(longest);
            periods.push_back(ms(at - lastShown));
        }
        lastShown = at;
        heartbeat.start();
    });
    form.InsertImageFileName = path;
    form.Timer1.setEnabled(true);
    const bool reloaded =
        QTest::qWaitFor([&] { return blocks.size() >= kReloads; }, (kReloads + 5) * 1500);
    form.Timer1.setEnabled(false);
    // The observer holds references to locals that are destroyed before the form, so it must be
    // gone before this function returns.
    form.Panel1->setPresentObserver(nullptr);
    heartbeat.stop();
    if (!reloaded) {
        std::fprintf(stderr, "only %zu reloads were shown\n", blocks.size());
        return;
    }

    // The reference: the same window, its file read and copied once every 25th tick of a 40 ms
    // timer of its own.
    std::vector<double> floorBlocks;
    int ticks = 0;
    QTimer reader;
    reader.setInterval(40);
    const QByteArray native = QFile::encodeName(path);
    unsigned sink = 0;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        // 25 ticks of 40 ms make 1000 ms between reads. The read at tick 25 only opens the first
        // window, which is recorded at tick 50.
        if (++ticks % 25 != 0)
            return;
        // From one read's tick to the next, the read inside.
        if (ticks > 25)
            floorBlocks.push_back(heartbeat.stop());
        // Started before the read, so the read's block lands in the window that the next read
        // closes.
        heartbeat.start();
        sink +=
            floorLoad(native.constData(), std::size_t(kLargest.width()) * kLargest.height() * 4);
    });
    reader.start();
    const bool read =
        QTest::qWaitFor([&] { return floorBlocks.size() >= kReloads; }, (kReloads + 5) * 1500);
    reader.stop();
    heartbeat.stop();
    if (!read) {
        std::fprintf(stderr, "the reference read only %zu times\n", floorBlocks.size());
        return;
    }

    std::printf("\nthe window's UI thread at a reload of a %dx%d 24-bit picture, %zu reloads "
                "(longest block, ms: median / max)\n",
                kLargest.width(), kLargest.height(), blocks.size());
    const double reference = median(floorBlocks);
    const double measured = median(blocks);
    std::printf("%-44s %9.2f / %7.2f\n", "reference: read + one copy at the tick", reference,
                *std::max_element(floorBlocks.begin(), floorBlocks.end()));
    std::printf("%-44s %9.2f / %7.2f  %.2fx the reference\n", "reload", measured,
                *std::max_element(blocks.begin(), blocks.end()), measured / reference);
    std::printf("%-44s %9.2f / %7.2f  beside 1000 ms\n", "period between the picture's paints",
                median(periods), *std::max_element(periods.begin(), periods.end()));
    if (sink == 0xdeadbeef)
        std::printf(" ");
}
