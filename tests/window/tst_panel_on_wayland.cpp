// The video panel as a native Wayland client of a headless weston that draws its screen (the
// pixman renderer), with its frames in shared memory as the renderer draws them: what reaches
// the screen, taken by the compositor's own screenshooter, and what Qt paints meanwhile.

#include "CompositorScreen.h"
#include "PanelImage.h"
#include "VideoPanel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QtTest>
#include <chrono>
#include <csignal>

using namespace std::chrono_literals;

namespace {

constexpr QRgb kRed = 0xff0000;
constexpr QRgb kBlue = 0x0000ff;
constexpr QRgb kGreen = 0x00ff00;
constexpr QRgb kMagenta = 0xff00ff;

// Counts the paints Qt gives a widget.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

} // namespace

class PanelOnWaylandTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void framesReachTheScreenWithNoPaintOfQts();
    void aFrameIsHeldUntilTheCompositorLetsItGo();
    void thePictureTakesOneFramesPlaceOnScreen();
    void overAPausedVideoThePictureShowsAtOnceAndStays();
    void theFaceShowsOnceTheVideoIsCleared();
    void aSmallerPanelShowsItsFrameAtTheNewSize() { resizeTo({201, 151}); }
    void aLargerPanelShowsItsFrameAtTheNewSize() { resizeTo({401, 301}); }

private:
    // A frame over the whole panel at its device pixels, in a buffer like the renderer's.
    QImage frame(QRgb colour) const;
    void present(const QImage& frame) { panel_->presentVideoFrame(frame, panel_->rect(), true); }
    // The panel's device pixels, and the share of them a colour must cover on screen to count
    // as shown over the panel (its bevel and, scaled, an edge left out).
    qsizetype panelPixels() const;
    bool shows(QRgb colour, qsizetype atLeast) const;
    bool showsOverThePanel(QRgb colour) const { return shows(colour, panelPixels() * 9 / 10); }
    // Not over the panel: its rim around a picture (the frame beneath shows there) and the rest
    // of the screen may hold a few pixels of the colour.
    void resizeTo(QSize panel);
    bool showsNoneOf(QRgb colour) const { return !shows(colour, panelPixels() / 20); }

    QWidget* window_ = nullptr;
    VideoPanel* panel_ = nullptr;
    PaintCount paints_;
};

void PanelOnWaylandTest::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    QVERIFY2(!compositorScreen().isNull(), "the compositor takes no screenshots (weston --debug)");
}

void PanelOnWaylandTest::init() {
    window_ = new QWidget;
    // Room for the panel to grow: the compositor places the window by the size it first has,
    // and one that grows later may run past the screen's edge.
    window_->resize(420, 320);
    panel_ = new VideoPanel(window_);
    panel_->setGeometry(10, 10, 301, 201);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    // Frames on screen before each test, so that the compositor's first answers are in.
    for (const QRgb colour : {kGreen, kBlue}) {
        QTRY_VERIFY_WITH_TIMEOUT((present(frame(colour)), showsOverThePanel(colour)), 5000);
    }
    panel_->installEventFilter(&paints_);
    paints_.paints = 0;
}

void PanelOnWaylandTest::cleanup() {
    delete window_;
    window_ = nullptr;
    panel_ = nullptr;
}

QImage PanelOnWaylandTest::frame(QRgb colour) const {
    return sharedFrameFor(*panel_, colour);
}

qsizetype PanelOnWaylandTest::panelPixels() const {
    const QSize size = (QSizeF(panel_->size()) * panel_->devicePixelRatioF()).toSize();
    return qsizetype(size.width()) * size.height();
}

bool PanelOnWaylandTest::shows(QRgb colour, qsizetype atLeast) const {
    const QImage shot = compositorScreen();
    return !shot.isNull() && pixelsOf(shot, colour) >= atLeast;
}

// Each frame goes to the compositor as it was drawn: on screen, with no paint of Qt's between.
void PanelOnWaylandTest::framesReachTheScreenWithNoPaintOfQts() {
    for (const QRgb colour : {kRed, kGreen, kBlue}) {
        present(frame(colour));
        QTRY_VERIFY_WITH_TIMEOUT(showsOverThePanel(colour), 5000);
    }
    QCOMPARE(paints_.paints, 0);
}

// A buffer handed back while the compositor still reads it would be drawn into by the
// renderer: the screen would show a torn or wrong frame.
void PanelOnWaylandTest::aFrameIsHeldUntilTheCompositorLetsItGo() {
    const pid_t compositor = pid_t(qEnvironmentVariableIntValue("ORVANE_COMPOSITOR_PID"));
    QVERIFY2(compositor > 0, "the compositor's pid is not in ORVANE_COMPOSITOR_PID");
    QImage read = frame(kGreen);
    present(read);
    present(frame(kRed));
    // Let go once the compositor shows the next.
    QTRY_VERIFY_WITH_TIMEOUT(read.isDetached(), 5000);
    read = QImage();
    QVERIFY(::kill(compositor, SIGSTOP) == 0);
    auto resume = qScopeGuard([compositor] { ::kill(compositor, SIGCONT); });
    QImage first = frame(kBlue);
    present(first);
    present(frame(kGreen));
    // The compositor answers nothing while stopped: the frame stays held however long.
    QTest::qWait(200);
    QVERIFY(!first.isDetached());
    resume.dismiss();
    QVERIFY(::kill(compositor, SIGCONT) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(first.isDetached(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(showsOverThePanel(kGreen), 5000);
}

// Over a running video the picture shows in the next frame's place, and the frame after it
// covers it, all through the compositor's buffers.
void PanelOnWaylandTest::thePictureTakesOneFramesPlaceOnScreen() {
    panel_->setReloadTick(1000ms);
    panel_->setVideoRunning(true);
    present(frame(kRed));
    QTest::qWait(40);
    present(frame(kRed));
    QTRY_VERIFY_WITH_TIMEOUT(showsOverThePanel(kRed), 5000);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(kMagenta));
    panel_->showPicture(picture);
    // It waits for the next frame: the screen still shows the one before.
    QCOMPARE(panel_->topLayer(), VideoPanel::Layer::Video);
    QVERIFY(showsOverThePanel(kRed));
    present(frame(kGreen));
    QCOMPARE(panel_->topLayer(), VideoPanel::Layer::Picture);
    QTRY_VERIFY_WITH_TIMEOUT(showsOverThePanel(kMagenta), 5000);
    QVERIFY(showsNoneOf(kGreen));
    present(frame(kBlue));
    QCOMPARE(panel_->topLayer(), VideoPanel::Layer::Video);
    QTRY_VERIFY_WITH_TIMEOUT(showsOverThePanel(kBlue), 5000);
    QVERIFY(showsNoneOf(kMagenta));
    QCOMPARE(paints_.paints, 0);
}

void PanelOnWaylandTest::overAPausedVideoThePictureShowsAtOnceAndStays() {
    panel_->setReloadTick(1000ms);
    panel_->setVideoRunning(false);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(kMagenta));
    panel_->showPicture(picture);
    QCOMPARE(panel_->topLayer(), VideoPanel::Layer::Picture);
    QTRY_VERIFY_WITH_TIMEOUT(showsOverThePanel(kMagenta), 5000);
    QTest::qWait(300);
    QVERIFY(showsOverThePanel(kMagenta));
    QCOMPARE(paints_.paints, 0);
}

void PanelOnWaylandTest::theFaceShowsOnceTheVideoIsCleared() {
    panel_->clearVideo();
    const QRgb face = panel_->palette().color(QPalette::Button).rgb() & 0xffffff;
    // Inside the bevel.
    QTRY_VERIFY_WITH_TIMEOUT(showsOverThePanel(face), 5000);
    QVERIFY(showsNoneOf(kBlue));
    QCOMPARE(paints_.paints, 0);
}

// Paused, the panel is drawn again at its new size as it paints it (the frame where it was
// until the next is rendered for the new size), with the window's commit: the last buffer at the
// old size does not stand over the window's other parts.
void PanelOnWaylandTest::resizeTo(QSize panel) {
    present(frame(kRed));
    QTRY_VERIFY_WITH_TIMEOUT(showsOverThePanel(kRed), 5000);
    const qsizetype before = panelPixels();
    panel_->resize(panel);
    const qsizetype expected = std::min(before, panelPixels());
    const auto red = [] {
        const QImage shot = compositorScreen();
        return shot.isNull() ? -1 : pixelsOf(shot, kRed);
    };
    const auto atTheNewSize = [&] {
        const qsizetype now = red();
        return now >= expected * 9 / 10 && now <= expected * 11 / 10;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(
        atTheNewSize(), qPrintable(QStringLiteral("%1 red pixels for %2").arg(red()).arg(expected)),
        5000);
    // The frame rendered for the new size covers it.
    present(frame(kBlue));
    QTRY_VERIFY_WITH_TIMEOUT(showsOverThePanel(kBlue), 5000);
    QVERIFY(shows(kBlue, 1) && !shows(kBlue, panelPixels() * 11 / 10));
}

QTEST_MAIN(PanelOnWaylandTest)

#include "tst_panel_on_wayland.moc"
