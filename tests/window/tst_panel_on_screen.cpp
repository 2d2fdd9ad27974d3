// The video panel on a real X server with its frames in shared memory, as the renderer draws
// them: what reaches the screen, read back from the server on a connection of the test's own.

#include "PanelImage.h"
#include "VideoPanel.h"
#include "XDisplay.h"

#include <QScopeGuard>
#include <QtTest>
#include <algorithm>
#include <array>
#include <csignal>
#include <xcb/xcb.h>

namespace {

constexpr QRgb kRed = 0xff0000;
constexpr QRgb kBlue = 0x0000ff;
constexpr QRgb kGreen = 0x00ff00;
constexpr QRgb kYellow = 0xffff00;
// A colour no frame here has.
constexpr QRgb kCover = 0x123456;

} // namespace

class PanelOnScreenTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newFramesReachTheScreenAndGrab();
    void aFrameIsHeldUntilTheServerHasReadIt();
    void anExposeOverAPausedVideoShowsItsLastFrame();
    void thePictureCoversExactlyOneFrameOnScreen();
    void rowsPaddedPastTheirWidthReachTheScreenStraight();
    void framesAndThePictureShowAtRefreshes_data();
    void framesAndThePictureShowAtRefreshes();

private:
    // A frame over the whole panel at its device pixels, in a buffer like the renderer's.
    QImage frame(QRgb colour) const;
    void present(const QImage& frame) { panel_->presentVideoFrame(frame, panel_->rect(), true); }
    // The screen's pixel at the panel's centre.
    QRgb onScreen() const;
    // The first row of the panel's area on screen that differs from the frame's; -1 for none.
    int firstRowOffTheFrame(const QImage& frame) const;

    QWidget* window_ = nullptr;
    VideoPanel* panel_ = nullptr;
    XDisplay x_;
};

void PanelOnScreenTest::init() {
    x_ = connectToX(nullptr);
    QVERIFY(x_.connection);
    window_ = new QWidget;
    window_->setGeometry(40, 40, 320, 240);
    panel_ = new VideoPanel(window_);
    panel_->setGeometry(10, 10, 301, 201);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    // Frames on screen before each test, so that the server's first answers are in.
    for (const QRgb colour : {kGreen, kYellow}) {
        present(frame(colour));
        QTRY_COMPARE(onScreen(), colour);
    }
}

void PanelOnScreenTest::cleanup() {
    delete window_;
    window_ = nullptr;
    panel_ = nullptr;
    if (x_.connection)
        xcb_disconnect(x_.connection);
    x_ = {};
}

QImage PanelOnScreenTest::frame(QRgb colour) const {
    return sharedFrameFor(*panel_, colour);
}

QRgb PanelOnScreenTest::onScreen() const {
    const QPointF centre =
        QPointF(panel_->mapToGlobal(panel_->rect().center())) * panel_->devicePixelRatioF();
    return screenPixel(x_.connection, x_.screen->root, int(centre.x()), int(centre.y()));
}

int PanelOnScreenTest::firstRowOffTheFrame(const QImage& frame) const {
    const QPoint origin = panel_->mapToGlobal(QPoint(0, 0)) * panel_->devicePixelRatioF();
    const QImage screen = screenArea(x_.connection, x_.screen->root, QRect(origin, frame.size()));
    if (screen.isNull())
        return 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if ((screen.pixel(x, y) & 0xffffff) != (frame.pixel(x, y) & 0xffffff))
                return y;
    return -1;
}

void PanelOnScreenTest::newFramesReachTheScreenAndGrab() {
    present(frame(kRed));
    QTRY_COMPARE(onScreen(), kRed);
    present(frame(kBlue));
    QTRY_COMPARE(onScreen(), kBlue);
    // grab() paints what is on screen now, not what the backing store last held.
    const QImage shot = panel_->grab().toImage();
    QCOMPARE(shot.pixel(shot.rect().center()) & 0xffffff, kBlue);
}

// A buffer handed back while the server still reads it would be drawn into by the renderer: the
// screen would show a torn or wrong frame.
void PanelOnScreenTest::aFrameIsHeldUntilTheServerHasReadIt() {
    const pid_t server = pid_t(qEnvironmentVariableIntValue("ORVANE_XSERVER_PID"));
    QVERIFY2(server > 0, "the X server's pid is not in ORVANE_XSERVER_PID");
    // Read before the server stops: a frame put, and the one after it on screen.
    QImage read = frame(kGreen);
    present(read);
    present(frame(kYellow));
    QTRY_VERIFY(read.isDetached());
    read = QImage();
    QVERIFY(::kill(server, SIGSTOP) == 0);
    auto resume = qScopeGuard([server] { ::kill(server, SIGCONT); });
    QImage first = frame(kRed);
    present(first);
    present(frame(kBlue));
    // The panel shows the second frame now; the server has not read the first yet.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QVERIFY2(!first.isDetached(), "the first frame was let go before the server read it");
    resume.dismiss();
    QVERIFY(::kill(server, SIGCONT) == 0);
    QTRY_VERIFY2(first.isDetached(), "the first frame is held after the server read it");
    QTRY_COMPARE(onScreen(), kBlue);
}

void PanelOnScreenTest::anExposeOverAPausedVideoShowsItsLastFrame() {
    present(frame(kRed));
    QTRY_COMPARE(onScreen(), kRed);
    present(frame(kBlue));
    QTRY_COMPARE(onScreen(), kBlue);
    panel_->setVideoRunning(false);

    // A window of another client over the panel, then gone: the panel's window is exposed.
    const QRect area(panel_->mapToGlobal(QPoint(0, 0)) * panel_->devicePixelRatioF(),
                     panel_->size() * panel_->devicePixelRatioF());
    const std::uint32_t cover = xcb_generate_id(x_.connection);
    const std::uint32_t values[] = {kCover, 1};
    xcb_create_window(x_.connection, XCB_COPY_FROM_PARENT, cover, x_.screen->root,
                      std::int16_t(area.x()), std::int16_t(area.y()), std::uint16_t(area.width()),
                      std::uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      x_.screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(x_.connection, cover);
    xcb_flush(x_.connection);
    QTRY_COMPARE(onScreen(), kCover);
    xcb_destroy_window(x_.connection, cover);
    xcb_flush(x_.connection);
    QTRY_COMPARE(onScreen(), kBlue);
}

// Frames put straight on screen keep the picture's turn: one frame shows it, the next covers it.
void PanelOnScreenTest::thePictureCoversExactlyOneFrameOnScreen() {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(kGreen));
    present(frame(kRed));
    QTRY_COMPARE(onScreen(), kRed);
    panel_->showPicture(picture);
    QCOMPARE(panel_->topLayer(), VideoPanel::Layer::Picture);
    QTRY_COMPARE(onScreen(), kGreen);
    // Shown and seen: the next frame covers it, and stays.
    present(frame(kBlue));
    QCOMPARE(panel_->topLayer(), VideoPanel::Layer::Video);
    QTRY_COMPARE(onScreen(), kBlue);
    // A resize brings it back over the frame.
    panel_->resize(panel_->width() - 20, panel_->height());
    QTRY_COMPARE(onScreen(), kGreen);
}

// The renderer pads each row to 64 bytes, so at an odd width a row is longer than its pixels:
// the server must step by the row's length, or each row starts a few pixels further into the
// frame than the last and the picture leans. Every pixel here tells its own column and row.
void PanelOnScreenTest::rowsPaddedPastTheirWidthReachTheScreenStraight() {
    QImage pattern = frame(kRed);
    QVERIFY2(pattern.bytesPerLine() != qsizetype(pattern.width()) * 4,
             "the panel's frames have no padding at the end of their rows");
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x >> 8) << 4 | y >> 8));
    present(pattern);
    QTRY_COMPARE(firstRowOffTheFrame(pattern), -1);
}

void PanelOnScreenTest::framesAndThePictureShowAtRefreshes_data() {
    QTest::addColumn<int>("fps");
    QTest::addColumn<QList<std::uint64_t>>("refreshesCovered");
    // Xvfb's refresh is 60 Hz: a frame of 40 ms spans 2.4 refreshes.
    QTest::newRow("25 fps") << 25 << QList<std::uint64_t>{2, 3};
    // ... and one of 33 ms exactly 2.
    QTest::newRow("30 fps") << 30 << QList<std::uint64_t>{2};
}

// Each presentation shows from a refresh of its own: the screen's count of refreshes (MSC)
// rises with each, and none is dropped, the picture neither, nor shown twice. The picture takes
// a frame's place for the whole refreshes that frame would have had. (How close to the
// refresh's time the server shows them is measured by bench/flash.)
void PanelOnScreenTest::framesAndThePictureShowAtRefreshes() {
    QFETCH(int, fps);
    QFETCH(QList<std::uint64_t>, refreshesCovered);
    constexpr std::int64_t kRefreshUs = 16666;
    constexpr int kFlashes = 4;
    constexpr int kFramesPerFlash = 12;
    struct Shown {
        VideoPanel::Layer top;
        std::uint64_t msc;
    };
    QList<Shown> shown;
    panel_->setShownObserver([&](VideoPanel::Layer top, std::uint64_t msc, auto) {
        shown.append({top, msc});
    });
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(kGreen));
    panel_->setReloadTick(std::chrono::milliseconds(1000 / fps));
    panel_->setVideoRunning(true);
    // Frames drawn into buffers the panel has let go of, as the renderer draws them, due in the
    // middle of a refresh (Xvfb's start at whole steps of its clock) so that a timer's
    // millisecond of jitter does not move a frame to another one.
    const std::chrono::microseconds period(1000000 / fps);
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    const std::chrono::microseconds refresh(kRefreshUs);
    const std::chrono::steady_clock::time_point first{(now / refresh + 2) * refresh + refresh / 2};
    std::array<QImage, 4> buffers;
    int frames = 0;
    int flashes = 0;
    // How late each frame came, from the first: a busy machine's timer may hand two frames over
    // within one refresh, where the server rightly shows only the second.
    QList<std::chrono::steady_clock::duration> late;
    std::function<void()> next = [&] {
        late.append(std::chrono::steady_clock::now() - (first + frames * period));
        const auto free = std::find_if(buffers.begin(), buffers.end(), [](const QImage& b) {
            return b.isNull() || b.isDetached();
        });
        QVERIFY2(free != buffers.end(), "every frame's buffer is still held");
        *free = frame(++frames % 2 ? kRed : kBlue);
        present(*free);
        // A picture loaded half-way to the next frame, a few frames in: it waits for that one.
        if (frames % kFramesPerFlash == 6 && flashes < kFlashes) {
            QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(period / 2),
                               Qt::PreciseTimer, this, [&] { panel_->showPicture(picture); });
            ++flashes;
        }
        if (frames < kFramesPerFlash * kFlashes + 2)
            QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(
                                   first + frames * period - std::chrono::steady_clock::now()),
                               Qt::PreciseTimer, this, next);
    };
    QTimer::singleShot(
        std::chrono::ceil<std::chrono::milliseconds>(first - std::chrono::steady_clock::now()),
        Qt::PreciseTimer, this, next);
    QTRY_VERIFY_WITH_TIMEOUT(frames >= kFramesPerFlash * kFlashes + 2, 10000);
    // Every frame shown and its buffer let go, but the last, which the panel keeps.
    QTRY_COMPARE(std::count_if(buffers.begin(), buffers.end(),
                               [](const QImage& b) { return !b.isNull() && !b.isDetached(); }),
                 1);
    panel_->setShownObserver(nullptr);

    // Frames from..to (counted from 1) came within their refresh.
    const auto onTime = [&](int from, int to) {
        return std::all_of(late.cbegin() + from - 1, late.cbegin() + to,
                           [](auto l) { return l < std::chrono::milliseconds(6); });
    };
    // A frame that comes while the picture is on its way follows it; it neither takes the
    // picture's refresh nor has the picture presented again over it. Flash k takes the place of
    // frame 7 + 12k, and frame 8 + 12k covers it.
    int flashesShown = 0;
    std::optional<qsizetype> lastPicture;
    for (qsizetype i = 1; i < shown.size(); ++i) {
        QVERIFY2(shown[i].msc > shown[i - 1].msc, "two presentations shown at one refresh");
        if (shown[i].top != VideoPanel::Layer::Picture)
            continue;
        const int replaced = 7 + kFramesPerFlash * flashesShown++;
        // Every frame between two pictures shown, but the one the second takes the place of.
        if (lastPicture && onTime(replaced - kFramesPerFlash, replaced))
            QCOMPARE(i - *lastPicture - 1, qsizetype(kFramesPerFlash - 1));
        lastPicture = i;
        QVERIFY2(i + 1 < shown.size() && shown[i + 1].top == VideoPanel::Layer::Video,
                 "no frame shown after the picture");
        if (!onTime(replaced - 1, replaced + 1))
            continue;
        const std::uint64_t covered = shown[i + 1].msc - shown[i].msc;
        QVERIFY2(refreshesCovered.contains(covered),
                 qPrintable(QStringLiteral("the picture covered %1 refreshes").arg(covered)));
    }
    QCOMPARE(flashesShown, kFlashes);
}

QTEST_MAIN(PanelOnScreenTest)
#include "tst_panel_on_screen.moc"
